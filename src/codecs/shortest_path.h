// The two window minima the shortest-stream parses are built on. A parse runs from the end
// of the plain data to its start: cost[q] is the fewest stream bytes that code plain[q ..
// n), and a token at p that may cover 1 to k bytes (or k repetitions) costs its size plus
// the least cost over the positions it may end at. Both structures hold positions only;
// the keys stay in the caller's array. Internal to the codecs: not an installed header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cartpack {

// The least key over a window of positions whose both ends only move down: positions come
// in at the near end, in decreasing order, and leave at the far end. Held in a ring of
// `capacity` slots (a power of two, more than the window ever holds), positions kept as
// position - 1 in 16 bits: every position that comes in is 1 to 65,536.
// Of equal keys the nearest position stays, so a token that ties covers the fewest bytes.
struct sliding_minimum {
  std::uint16_t* slots;
  std::size_t mask;       // capacity - 1
  std::size_t near = 0;   // slot after the nearest position held
  std::size_t far = 0;    // slot of the farthest position held; near == far: empty

  std::size_t at(std::size_t slot) const { return std::size_t{slots[slot & mask]} + 1; }
  bool empty() const { return near == far; }

  // position is below every position held.
  void push(std::size_t position, const std::uint32_t* key) {
    while (near != far && key[at(near - 1)] >= key[position]) --near;
    slots[near & mask] = static_cast<std::uint16_t>(position - 1);
    ++near;
  }
  // Positions past limit leave the window for good.
  void drop_past(std::size_t limit) {
    while (near != far && at(far) > limit) ++far;
  }
  // The position of the least key held (the window must not be empty).
  std::size_t least() const { return at(far); }
};

// The least key over windows [p + 1, limit] with any limit, for a p that only moves down:
// the stack keeps the positions after p whose key is below every key nearer to p, so the
// farthest of them not past limit holds the least key of the window. Of equal keys the
// nearest position stays.
struct prefix_minima {
  std::span<std::uint32_t> stack;  // farthest first; room for every position
  std::size_t size = 0;

  bool empty() const { return size == 0; }
  // position is below every position pushed so far.
  void push(std::size_t position, const std::uint32_t* key) {
    while (size > 0 && key[stack[size - 1]] >= key[position]) --size;
    stack[size++] = static_cast<std::uint32_t>(position);
  }
  // The position of the least key among the positions pushed that are at most limit; the
  // nearest one pushed must be at most limit.
  std::size_t least_through(std::size_t limit) const {
    // stack[lo] > limit >= stack[hi]: positions fall along the stack.
    std::size_t lo = 0;
    std::size_t hi = size - 1;
    if (stack[0] <= limit) return stack[0];
    while (hi - lo > 1) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (stack[mid] <= limit) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    return stack[hi];
  }
};

}  // namespace cartpack
