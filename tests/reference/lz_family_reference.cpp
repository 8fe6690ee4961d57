/*
 * Finds the shortest stream for five related formats in two independent ways. Tables list the
 * commands of each format, and shared helpers give the header sizes, argument sizes and byte rules
 * that both searches price blocks with. One search works from the end of the data backwards,
 * remembers its choice at each position and then writes the stream forwards. The other works from
 * the start, tries the commands as the decoder reads them with each source they accept, and
 * returns just a length. Both count the one-byte end marker in their result.
 */
#include "reference/lz_family_reference.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace cartpack::test {
namespace {

constexpr std::size_t unreached = std::numeric_limits<std::size_t>::max();

// A word fill alternates two bytes and counts single bytes, so it may stop halfway through a pair;
// a pair fill counts whole pairs. A zero fill needs no argument.
enum class action { literal, byte_fill, word_fill, pair_fill, increasing_fill, zero_fill, copy };
// How a copy reads its source: forwards as it is, forwards with each byte's bits reversed
// or inverted, or downwards.
enum class reading { forward, bits_reversed, inverted, backward };
// Which sources a copy may name, as the member writes them.
enum class naming {
  address_high_first,  // 2 bytes, any place before the output position
  address_low_first,
  address_15_bits,     // LZ3's two-byte form: 0000-7fff, high first
  back_128,            // LZ3's one-byte form: 80-ff, (byte & 7f) + 1 back
  back_255,            // LZ5's distance byte, 1-255 back
};

// One way of writing a block. The last two fields matter for copies alone, so the fills and
// literals leave them at their defaults.
struct command {
  int number;
  action kind;
  reading read = reading::forward;
  naming name = naming::address_high_first;
};

// Bytes between a block's header and the next block, except that a literal's own data is not
// included and must be added by the caller.
std::size_t argument_bytes(const command& c) {
  switch (c.kind) {
    case action::literal:
    case action::zero_fill: return 0;
    case action::byte_fill:
    case action::increasing_fill: return 1;
    case action::word_fill:
    case action::pair_fill: return 2;
    case action::copy: return c.name == naming::back_128 || c.name == naming::back_255 ? 1 : 2;
  }
  return 0;
}

// The commands an encoder may write, in the order ties go.
std::vector<command> written_commands(lz_member member) {
  // A command number may appear twice, once for each form of its source argument. Listing the
  // one-byte form first makes it win a tie.
  switch (member) {
    case lz_member::lz1:
      return {{0, action::literal}, {1, action::byte_fill}, {2, action::word_fill}, {3, action::increasing_fill},
              {4, action::copy, reading::forward, naming::address_low_first}};
    case lz_member::lz2:
      return {{0, action::literal}, {1, action::byte_fill}, {2, action::word_fill}, {3, action::increasing_fill},
              {4, action::copy, reading::forward, naming::address_high_first}};
    case lz_member::lz3:
      return {{0, action::literal},
              {1, action::byte_fill},
              {2, action::word_fill},
              {3, action::zero_fill},
              {4, action::copy, reading::forward, naming::back_128},
              {4, action::copy, reading::forward, naming::address_15_bits},
              {5, action::copy, reading::bits_reversed, naming::back_128},
              {5, action::copy, reading::bits_reversed, naming::address_15_bits},
              {6, action::copy, reading::backward, naming::back_128},
              {6, action::copy, reading::backward, naming::address_15_bits}};
    case lz_member::lz5:
      return {{0, action::literal},
              {1, action::byte_fill},
              {2, action::word_fill},
              {3, action::increasing_fill},
              {4, action::copy, reading::forward, naming::address_low_first},
              {5, action::copy, reading::inverted, naming::address_low_first},
              {6, action::copy, reading::forward, naming::back_255},
              {7, action::copy, reading::inverted, naming::back_255}};
    case lz_member::hal:
      return {{0, action::literal},
              {1, action::byte_fill},
              {2, action::pair_fill},
              {3, action::increasing_fill},
              {4, action::copy, reading::forward, naming::address_high_first},
              {5, action::copy, reading::bits_reversed, naming::address_high_first},
              {6, action::copy, reading::backward, naming::address_high_first}};
  }
  std::abort();
}

// What the decoder does with each command number, undocumented ones included.
command read_command(lz_member member, int number) {
  switch (member) {
    case lz_member::lz1:
    case lz_member::lz2: {
      // Any command with bit 2 set is the repeat.
      const command repeat{4, action::copy, reading::forward,
                           member == lz_member::lz1 ? naming::address_low_first : naming::address_high_first};
      // The number is kept although 5, 6 and 7 act like 4, because header size and longest count
      // depend on it.
      if (number >= 4) return {number, repeat.kind, repeat.read, repeat.name};
      return written_commands(member)[static_cast<std::size_t>(number)];
    }
    // Indexing by number works here for 0 to 3 alone, as the later entries of this format's list
    // come in pairs with the same number.
    case lz_member::lz3:
      // Both address forms are one command here; the caller tries each.
      if (number <= 3) return written_commands(member)[static_cast<std::size_t>(number)];
      if (number == 5) return {5, action::copy, reading::bits_reversed, naming::address_15_bits};
      if (number == 6) return {6, action::copy, reading::backward, naming::address_15_bits};
      return {number, action::copy, reading::forward, naming::address_15_bits};  // 4, and long 7
    case lz_member::lz5: return written_commands(member)[static_cast<std::size_t>(number)];
    case lz_member::hal:
      if (number == 7) return {7, action::copy, reading::forward, naming::address_high_first};
      return written_commands(member)[static_cast<std::size_t>(number)];
  }
  std::abort();
}

// Mirrors the byte: 0x13, or 00010011, becomes 0xc8, or 11001000.
std::uint8_t reversed_bits(std::uint8_t byte) {
  std::uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (byte & (1 << bit)) out = static_cast<std::uint8_t>(out | (0x80 >> bit));
  }
  return out;
}

// A short header has three bits for the number and five for the count less 1. Number 7 cannot use
// it, since those three bits all set announce the long form.
std::size_t header_size(int number, std::size_t count) { return number != 7 && count <= 32 ? 1 : 2; }
// With number 7, a count of 769 would store 768 and make the first byte 0xff, which is the end
// marker. Stopping at 768 keeps that byte at 0xfe or below.
std::size_t longest_count(int number) { return number == 7 ? 768 : 1024; }
std::size_t unit_of(const command& c) { return c.kind == action::pair_fill ? 2 : 1; }

// The k-th byte a copy from source gives, the bytes before p + k being plain's.
std::uint8_t copied_byte(reading read, std::span<const std::uint8_t> plain, std::size_t source, std::size_t k) {
  // For a downward copy k must not exceed source, or the index wraps; the caller checks this. A
  // forward source + k may pass the output position, which is how overlapping copies are modelled.
  switch (read) {
    case reading::forward: return plain[source + k];
    case reading::bits_reversed: return reversed_bits(plain[source + k]);
    case reading::inverted: return static_cast<std::uint8_t>(~plain[source + k]);
    case reading::backward: return plain[source - k];
  }
  std::abort();
}

// Whether a fill's k-th byte, with the arguments the plain bytes give, is plain's.
bool fill_gives(action kind, std::span<const std::uint8_t> plain, std::size_t p, std::size_t k) {
  // The arguments are taken from the plain bytes at p and p + 1. An increasing fill wraps at 256,
  // so fe ff 00 is a valid one. Copies depend on a source and must not be asked about here.
  switch (kind) {
    case action::byte_fill: return plain[p + k] == plain[p];
    case action::word_fill:
    case action::pair_fill: return plain[p + k] == plain[p + (k & 1)];
    case action::increasing_fill: return plain[p + k] == static_cast<std::uint8_t>(plain[p] + k);
    case action::zero_fill: return plain[p + k] == 0;
    case action::literal: return true;
    case action::copy: break;
  }
  std::abort();
}

// The limits come from what the argument can hold: a 15-bit address stops at 0x7fff, and the two
// distance forms reach 128 and 255 back. In each form the source must lie before p.
bool may_read(naming name, std::size_t p, std::size_t source) {
  switch (name) {
    case naming::address_high_first:
    case naming::address_low_first: return source < p;
    case naming::address_15_bits: return source < p && source < 0x8000;
    case naming::back_128: return source < p && p - source <= 128;
    case naming::back_255: return source < p && p - source <= 255;
  }
  return false;
}

bool names_distance(naming name) { return name == naming::back_128 || name == naming::back_255; }

// Number 1 with count 3 gives 0x22. Number 4 with count 40 stores 39 and gives 0xf0 0x27, the
// count's top two bits sitting in the first byte. A count of 0 has no encoding.
void write_header(std::vector<std::uint8_t>& stream, int number, std::size_t count) {
  const std::size_t stored = count - 1;
  if (header_size(number, count) == 1) {
    stream.push_back(static_cast<std::uint8_t>(number << 5 | static_cast<int>(stored)));
  } else {
    stream.push_back(static_cast<std::uint8_t>(0xe0 | number << 2 | static_cast<int>(stored >> 8)));
    stream.push_back(static_cast<std::uint8_t>(stored & 0xff));
  }
}

}  // namespace

// Solves the suffixes of plain from the last byte back to the first, then follows the stored
// choices. The match tables need time proportional to the square of the length.
std::vector<std::uint8_t> lz_shortest_plain(lz_member member, std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  const std::vector<command> commands = written_commands(member);
  // match[read][s]: how many bytes from p a copy reading from s gives (as p moves down,
  // each row follows from the one at p + 1).
  std::vector<std::vector<std::size_t>> match(4, std::vector<std::size_t>(n + 1, 0));
  // cost[p] is the fewest bytes for plain[p .. n), end marker left out. cost[n] stays 0, which
  // ends every chain of blocks.
  std::vector<std::size_t> cost(n + 1, 0);
  std::vector<std::size_t> chosen(n, 0);       // index into commands
  std::vector<std::size_t> chosen_count(n, 0);
  std::vector<std::size_t> chosen_source(n, 0);  // an address, or a distance
  for (std::size_t p = n; p-- > 0;) {
    // The rows are updated in place, so s must go upwards: entry s + 1 still has to hold its value
    // for p + 1 when it is read. Entry n stays 0 and stops matches at the end of the data.
    for (std::size_t s = 0; s < n; ++s) {
      match[0][s] = plain[p] == plain[s] ? 1 + match[0][s + 1] : 0;
      match[1][s] = plain[p] == reversed_bits(plain[s]) ? 1 + match[1][s + 1] : 0;
      match[2][s] = plain[p] == static_cast<std::uint8_t>(~plain[s]) ? 1 + match[2][s + 1] : 0;
    }
    // Downward copies step to s - 1 as p steps to p + 1, so this row is updated from the top. At s
    // = 0 the match can be one byte at most.
    for (std::size_t s = n; s-- > 0;) match[3][s] = plain[p] == plain[s] ? 1 + (s > 0 ? match[3][s - 1] : 0) : 0;

    std::size_t best = unreached;
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const command& way = commands[c];
      const std::size_t unit = unit_of(way);
      std::size_t longest_copy = 0;
      if (way.kind == action::copy) {
        for (std::size_t s = 0; s < p; ++s) {
          // Just the longest usable source matters for the price, because any shorter count can be
          // copied from that same place.
          if (may_read(way.name, p, s)) longest_copy = std::max(longest_copy, match[static_cast<std::size_t>(way.read)][s]);
        }
      }
      for (std::size_t count = 1; count <= longest_count(way.number) && unit * count <= n - p; ++count) {
        const std::size_t bytes = unit * count;
        if (way.kind == action::copy) {
          if (bytes > longest_copy) break;
        } else {
          bool gives = true;
          // Earlier counts have already passed, so just the bytes of the newest unit are checked.
          // If they fail, longer counts fail too, and the loop ends.
          for (std::size_t k = bytes - unit; k < bytes; ++k) gives = gives && fill_gives(way.kind, plain, p, k);
          if (!gives) break;
        }
        const std::size_t total = header_size(way.number, count) + argument_bytes(way) +
                                  (way.kind == action::literal ? bytes : 0) + cost[p + bytes];
        // Being strict, this keeps the earlier command in the list on a tie and, within one
        // command, the smaller count. The exact bytes of the result depend on it.
        if (total < best) {
          best = total;
          chosen[p] = c;
          chosen_count[p] = count;
        }
      }
    }
    cost[p] = best;
    const command& way = commands[chosen[p]];
    if (way.kind == action::copy) {
      const std::size_t bytes = chosen_count[p];
      // The source is settled after the command and count are known. The searches below have no
      // bound of their own: they stop because longest_copy came from a source that meets both
      // conditions.
      const auto gives = [&](std::size_t s) {
        return may_read(way.name, p, s) && match[static_cast<std::size_t>(way.read)][s] >= bytes;
      };
      // Among equally good sources a distance form takes the nearest and an address form the
      // lowest.
      if (names_distance(way.name)) {
        std::size_t d = 1;
        while (!gives(p - d)) ++d;
        chosen_source[p] = d;
      } else {
        std::size_t s = 0;
        while (!gives(s)) ++s;
        chosen_source[p] = s;
      }
    }
  }

  std::vector<std::uint8_t> stream;
  for (std::size_t p = 0; p < n;) {
    const command& way = commands[chosen[p]];
    const std::size_t count = chosen_count[p];
    const std::size_t bytes = unit_of(way) * count;
    write_header(stream, way.number, count);
    const std::size_t source = chosen_source[p];
    switch (way.kind) {
      case action::literal: stream.insert(stream.end(), plain.begin() + static_cast<std::ptrdiff_t>(p),
                                          plain.begin() + static_cast<std::ptrdiff_t>(p + bytes)); break;
      case action::byte_fill:
      case action::increasing_fill: stream.push_back(plain[p]); break;
      case action::word_fill:
      case action::pair_fill:
        stream.push_back(plain[p]);
        // A word fill of one byte may sit on the last plain byte, where no second byte exists. A
        // filler is written then, as the argument still takes two bytes.
        stream.push_back(p + 1 < n ? plain[p + 1] : plain[p]);
        break;
      case action::zero_fill: break;
      case action::copy:
        switch (way.name) {
          case naming::address_high_first:
          case naming::address_15_bits:
            stream.push_back(static_cast<std::uint8_t>(source >> 8));
            stream.push_back(static_cast<std::uint8_t>(source & 0xff));
            break;
          case naming::address_low_first:
            stream.push_back(static_cast<std::uint8_t>(source & 0xff));
            stream.push_back(static_cast<std::uint8_t>(source >> 8));
            break;
          // Distances 1 to 128 become 0x80 to 0xff. The set top bit tells this form from a 15-bit
          // address, whose first byte is at most 0x7f.
          case naming::back_128: stream.push_back(static_cast<std::uint8_t>(0x80 | (source - 1))); break;
          case naming::back_255: stream.push_back(static_cast<std::uint8_t>(source)); break;
        }
        break;
    }
    p += bytes;
  }
  stream.push_back(0xff);
  // The bytes written must agree with the computed price, plus one for the end marker. A mismatch
  // means the sizes used for pricing and the writing code have drifted apart.
  if (stream.size() != cost[0] + 1) std::abort();
  return stream;
}

// best[p] is the fewest bytes that produce plain[0 .. p). Blocks always move forward, so the entry
// is final when p comes up. No choices are stored, since just the size is returned.
std::size_t lz_shortest_exhaustive(lz_member member, std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  std::vector<std::size_t> best(n + 1, unreached);
  best[0] = 0;
  const auto relax = [&](std::size_t p, std::size_t size, std::size_t bytes) {
    best[p + bytes] = std::min(best[p + bytes], best[p] + size);
  };
  for (std::size_t p = 0; p < n; ++p) {
    if (best[p] == unreached) continue;
    // Number 7 is tried for each format, though the backward search may not list it. Formats that
    // give it no meaning of its own read it as a forward copy.
    for (int number = 0; number <= 7; ++number) {
      const command way = read_command(member, number);
      const std::size_t unit = unit_of(way);
      // Every header that counts: short ones for commands 0-6, long ones for all but the
      // end marker's (command 7 past 768).
      const auto try_counts = [&](std::size_t arguments, auto gives_byte) {
        // Counts grow one by one and stop at the first wrong byte, because a longer block would
        // start with the same bytes.
        for (std::size_t count = 1; count <= longest_count(number) && unit * count <= n - p; ++count) {
          bool gives = true;
          for (std::size_t k = unit * (count - 1); k < unit * count; ++k) gives = gives && gives_byte(k);
          if (!gives) break;
          const std::size_t carried = way.kind == action::literal ? unit * count : 0;
          // Counts up to 32 are priced with both headers, as the decoder reads either; the long
          // one costs a byte more and so cannot lower the minimum.
          if (number != 7 && count <= 32) relax(p, 1 + arguments + carried, unit * count);
          relax(p, 2 + arguments + carried, unit * count);
        }
      };
      if (way.kind != action::copy) {
        // A fill's argument bytes can only be the plain bytes it must give (a word fill of
        // one byte takes any second byte: the same size).
        try_counts(argument_bytes(way), [&](std::size_t k) { return fill_gives(way.kind, plain, p, k); });
        continue;
      }
      // Every source the decoder accepts, in every form the command's argument takes.
      const auto try_source = [&](std::size_t source, std::size_t arguments) {
        try_counts(arguments, [&](std::size_t k) {
          // A downward copy from source has source + 1 bytes to read, so going further would pass
          // the start of the output.
          if (way.read == reading::backward && k > source) return false;
          return plain[p + k] == copied_byte(way.read, plain, source, k);
        });
      };
      switch (way.name) {
        case naming::address_high_first:
        case naming::address_low_first:
          for (std::size_t address = 0; address < p; ++address) try_source(address, 2);
          break;
        case naming::address_15_bits:
          for (std::size_t address = 0; address < std::min<std::size_t>(p, 0x8000); ++address) try_source(address, 2);
          for (std::size_t byte = 0x80; byte <= 0xff; ++byte) {
            // The byte 0x80 means 1 back and 0xff means 128 back. Distances beyond p are skipped,
            // as they would point before the output.
            const std::size_t back = (byte & 0x7f) + 1;
            if (back <= p) try_source(p - back, 1);
          }
          break;
        case naming::back_255:
          for (std::size_t d = 1; d <= std::min<std::size_t>(p, 255); ++d) try_source(p - d, 1);
          break;
        // The decoder's table never yields this form by itself: the one-byte distances are tried
        // under the 15-bit case above.
        case naming::back_128: std::abort();
      }
    }
  }
  return best[n] + 1;  // the end marker
}

}  // namespace cartpack::test
