// The Python module cartpack._cartpack: every format's decoder and encoder, the nametable
// call search and the finishing steps (the header's checksum, IPS and BPS patches made and
// applied), over any bytes-like object (a bytes object read in place, any other copied
// first). Errors speak the tool's words (the command word, what is wrong) with numbers in
// decimal; the GIL is released while a codec, the search or a patch step runs.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cartpack/codec.h"
#include "cartpack/format_table.h"
#include "cartpack/gba.h"
#include "codecs/codec_words.h"
#include "scan/gba_streams.h"
#include "finish/address.h"
#include "finish/bps.h"
#include "finish/checksum.h"
#include "finish/gb_header.h"
#include "finish/header.h"
#include "finish/ips.h"
#include "finish/patch_apply.h"
#include "scan/nametable_calls.h"

namespace py = pybind11;

namespace {

using cartpack::buffer_size;
using cartpack::codec_format;
using cartpack::codec_status;
using cartpack::command_verb;

// The encoders build their indexes in a workspace of the caller's: each thread that
// encodes keeps one of its own (made at its first encode, about 9 MiB, freed when the
// thread ends), so a call never shares one with another and encodes run side by side, as
// decoders and the search do.
cartpack::encoder_workspace* thread_workspace() {
  thread_local const std::unique_ptr<cartpack::encoder_workspace> work = cartpack::make_encoder_workspace();
  return work.get();
}


PyObject* decode_error_type = nullptr;
PyObject* encode_error_type = nullptr;
PyObject* unknown_format_error_type = nullptr;
PyObject* patch_error_type = nullptr;
// The result types (named tuples), made once when the module loads and kept for good.
PyObject* format_info_type = nullptr;
PyObject* checksum_fix_type = nullptr;

// CPython ends a thread that takes the GIL back once the interpreter has begun to
// finalise: pthread_exit, a forced unwind through every frame above it. Through
// pybind11's gil_scoped_release, whose destructor is noexcept, that unwind aborts the
// process; through other frames it frees Python objects without the GIL. So no call of
// this module is ever without the GIL then: an atexit function, which runs before
// finalising begins, marks the exit and waits until each call that let the GIL go has it
// back, and later calls keep it. Both are written under the GIL; the count is also read
// by the waiting exit function, which has let the GIL go.
bool interpreter_exiting = false;
std::atomic<int> calls_without_gil{0};

// Runs work with the GIL released, and takes it back in this frame, which is no
// destructor and not noexcept. What work throws (it must not touch Python) comes out
// here once the GIL is back.
template <typename work_fn>
void run_without_gil(const work_fn& work) {
  if (interpreter_exiting) {
    work();
    return;
  }
  calls_without_gil.fetch_add(1);
  PyThreadState* const thread = PyEval_SaveThread();
  std::exception_ptr failure;
  try {
    work();
  } catch (...) {
    failure = std::current_exception();
  }
  PyEval_RestoreThread(thread);
  if (calls_without_gil.fetch_sub(1) == 1 && interpreter_exiting) calls_without_gil.notify_all();
  if (failure) std::rethrow_exception(failure);
}

// The atexit function: from here on calls keep the GIL; waits for those that let it go.
void wait_for_calls_without_gil() {
  interpreter_exiting = true;
  if (calls_without_gil.load() == 0) return;
  PyThreadState* const thread = PyEval_SaveThread();
  for (int calls = calls_without_gil.load(); calls != 0; calls = calls_without_gil.load()) {
    calls_without_gil.wait(calls);
  }
  PyEval_RestoreThread(thread);
}

// A forked child has only the thread that forked, which was running Python: the calls
// its parent's other threads had under way are not the child's to wait for.
void forget_calls_of_other_threads() { calls_without_gil.store(0); }

std::string format_list() {
  std::string names;
  for (const codec_format& format : cartpack::codec_formats()) {
    if (!names.empty()) names += ", ";
    names += format.name;
  }
  return names;
}

std::string type_name(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

// A name that is no valid text (bytes, a str with a lone surrogate) names no format, as
// any unknown name; the message shows it as Python writes it.
const codec_format& find_format(const char* function, py::handle name) {
  const bool is_text = PyUnicode_Check(name.ptr()) != 0;
  if (!is_text && !PyBytes_Check(name.ptr())) {
    throw py::type_error(std::string(function) + "() format must be a str, a format name such as 'gb', not " +
                         type_name(name));
  }
  if (is_text) {
    Py_ssize_t size = 0;
    const char* const text = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
    if (text == nullptr) PyErr_Clear();
    const codec_format* const format =
        text == nullptr ? nullptr : cartpack::find_format(std::string_view(text, static_cast<std::size_t>(size)));
    if (format != nullptr) return *format;
  }
  const std::string message =
      "unknown format " + py::repr(name).cast<std::string>() + "; the formats are " + format_list();
  PyErr_SetString(unknown_format_error_type, message.c_str());
  throw py::error_already_set();
}

bool is_closed_mmap(py::handle object) {
  const py::object mmap_type = py::module_::import("mmap").attr("mmap");
  return py::isinstance(object, mmap_type) && py::bool_(object.attr("closed"));
}

// The bytes of a bytes-like argument as they are when the call starts, at most limit of
// them, fit to be read with the GIL released. A bytes object's own bytes are read where
// they lie: nothing can change them, and the caller's reference keeps them for the call.
// Any other object's are copied now, under the GIL: another thread may write a bytearray,
// an array or a writable mmap or memoryview (a read-only view may show a bytearray)
// while the codec reads, and a codec that checks a count and then reads it again must see
// the same byte twice. No Python object is held once this is built.
class input_bytes {
 public:
  input_bytes(const char* function, const char* argument, py::handle object, std::size_t limit) {
    if (PyBytes_Check(object.ptr())) {
      length_ = static_cast<std::size_t>(PyBytes_GET_SIZE(object.ptr()));
      bytes_ = {reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(object.ptr())), std::min(length_, limit)};
      return;
    }
    if (!PyObject_CheckBuffer(object.ptr())) {
      throw py::type_error(std::string(function) + "() " + argument +
                           " must be a bytes-like object (bytes, bytearray, memoryview, mmap, array), not " +
                           type_name(object));
    }
    Py_buffer view{};
    if (PyObject_GetBuffer(object.ptr(), &view, PyBUF_SIMPLE) != 0) {
      // A memoryview refuses with a ValueError only once released (BufferError otherwise).
      const bool released = PyMemoryView_Check(object.ptr()) && PyErr_ExceptionMatches(PyExc_ValueError);
      PyErr_Clear();
      const std::string named = std::string(function) + "() " + argument;
      if (released) throw py::value_error(named + " is a released memoryview; it holds no bytes any more");
      if (is_closed_mmap(object)) throw py::value_error(named + " is a closed mmap; it holds no bytes any more");
      throw py::type_error(named + " must be a contiguous bytes-like object; this " + type_name(object) +
                           " is not contiguous (copy it with bytes() first)");
    }
    length_ = static_cast<std::size_t>(view.len);
    const std::size_t kept = std::min(length_, limit);
    try {
      copy_ = std::make_unique_for_overwrite<std::uint8_t[]>(kept);
    } catch (...) {
      PyBuffer_Release(&view);
      throw;
    }
    if (kept != 0) std::memcpy(copy_.get(), view.buf, kept);
    PyBuffer_Release(&view);
    bytes_ = {copy_.get(), kept};
  }

  // The whole object's length, and its first bytes up to the limit.
  std::size_t length() const { return length_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::size_t length_ = 0;
  std::span<const std::uint8_t> bytes_;
  std::unique_ptr<std::uint8_t[]> copy_;
};

py::bytes to_bytes(std::span<const std::uint8_t> data) {
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

[[noreturn]] void raise(PyObject* type, const std::string& message,
                        std::initializer_list<std::pair<const char*, py::object>> attributes) {
  py::object error = py::reinterpret_borrow<py::object>(type)(message);
  for (const auto& [name, value] : attributes) error.attr(name) = value;
  PyErr_SetObject(type, error.ptr());
  throw py::error_already_set();
}

// Messages name the tool's command for the format, as its error lines do, and say what
// is wrong in its words, with numbers in decimal; the data are "data" and "plain".
std::string command_word(command_verb verb, const codec_format& format) {
  return std::string(cartpack::make_command_word(verb, format).view());
}

// The longest sentence is a decode fault with a 20-digit number or three.
constexpr std::size_t sentence_size = 256;

std::string decode_fault(const codec_format& format, const cartpack::decode_result& result,
                         std::span<const std::uint8_t> stream) {
  char text[sentence_size];
  const cartpack::decode_place place{.stream_start = 0,
                                     .stream_size = stream.size(),
                                     .stream_holder = "data",
                                     .decoded_holder = "partial",
                                     .read_limit = format.max_stream_length,
                                     .format_name = format.name,
                                     .stream = stream,
                                     .copies_by_address = format.copies_by_address};
  const std::size_t length = cartpack::write_decode_fault(text, result, place, cartpack::number_style::decimal);
  return std::string(text, length);
}

std::string encode_refusal(codec_status status, const codec_format& format, std::size_t plain_length) {
  char text[sentence_size];
  const std::size_t length =
      cartpack::write_encode_refusal(text, status, format, "plain", plain_length, cartpack::number_style::decimal);
  return std::string(text, length);
}

py::tuple decode(py::handle format_name, py::handle data) {
  const codec_format& format = find_format("decode", format_name);
  // As the tool's decode job: a stream of the format's longest, no more.
  const input_bytes input("decode", "data", data, format.max_stream_length);
  const std::span<const std::uint8_t> stream = input.bytes();

  std::vector<std::uint8_t> plain(buffer_size);
  cartpack::decode_result result{};
  run_without_gil([&] { result = format.decode(stream, plain); });
  const std::span<const std::uint8_t> decoded = std::span(plain).first(result.decoded_length);

  if (result.pointer_codes != 0) {
    const std::string message = command_word(command_verb::decode, format) + ": " + cartpack::pointer_code_warning +
                                " (" + std::to_string(result.pointer_codes) + " passed over, nothing decoded for them)";
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
  }
  if (result.status != codec_status::ok) {
    const std::string message = command_word(command_verb::decode, format) + ": " + decode_fault(format, result, stream);
    raise(decode_error_type, message,
          {{"status", py::str(cartpack::status_name(result.status))},
           {"stream_offset", py::int_(result.stream_length)},
           {"partial", to_bytes(decoded)}});
  }
  return py::make_tuple(to_bytes(decoded), result.stream_length);
}

[[noreturn]] void refuse(const codec_format& format, std::string_view status, const std::string& reason) {
  raise(encode_error_type, command_word(command_verb::encode, format) + ": " + reason, {{"status", py::str(status)}});
}

py::bytes encode(py::handle format_name, py::handle plain_object, py::handle optimal_object) {
  const codec_format& format = find_format("encode", format_name);
  const input_bytes input("encode", "plain", plain_object, buffer_size);
  if (!PyBool_Check(optimal_object.ptr())) {
    throw py::type_error("encode() optimal must be True or False, not " + type_name(optimal_object));
  }
  // The shortest stream the format allows, or the original compressor's, byte for byte.
  const bool optimal = optimal_object.ptr() == Py_True;
  cartpack::encoder_fn* const encoder = optimal ? format.encode_optimal : format.encode;
  const std::span<const std::uint8_t> plain = input.bytes();
  const std::size_t n = input.length();
  // The same refusals as the tool's encode job, in its words; the input is called plain.
  if (n > buffer_size) {
    refuse(format, cartpack::status_name(codec_status::input_too_long),
           encode_refusal(codec_status::input_too_long, format, n));
  }

  cartpack::encoder_workspace* const work = thread_workspace();
  if (work == nullptr) throw std::bad_alloc();
  std::vector<std::uint8_t> stream(format.max_stream_length);
  std::vector<std::uint8_t> check_plain(buffer_size);
  cartpack::encode_result encoded{};
  bool decodes_back = false;
  run_without_gil([&] {
    encoded = encoder(plain, stream, *work);
    // As the tool does before it writes.
    if (encoded.status == codec_status::ok) {
      decodes_back = cartpack::decodes_back(format.decode, plain, std::span(stream).first(encoded.stream_length),
                                            check_plain);
    }
  });
  if (encoded.status != codec_status::ok) {
    refuse(format, cartpack::status_name(encoded.status), encode_refusal(encoded.status, format, n));
  }
  if (!decodes_back) {
    char text[sentence_size];
    refuse(format, "internal", std::string(text, cartpack::write_not_decoded_back(text, "plain")));
  }
  return to_bytes(std::span(stream).first(encoded.stream_length));
}

py::list find_nametable_calls(py::handle image_object) {
  // An image that is not bytes is copied too, up to 32 MiB: holding its buffer stops it
  // being resized, not written, and a write while the search runs would give calls found
  // in no state the image was ever in. The copy takes about as long as the search.
  const input_bytes input("find_nametable_calls", "image", image_object, cartpack::image_limit);
  const std::span<const std::uint8_t> image = input.bytes();
  std::vector<std::uint32_t> offsets;
  run_without_gil([&] {
    for (std::size_t p = cartpack::find_nametable_call(image, 0); p < image.size();
         p = cartpack::find_nametable_call(image, p + 1)) {
      offsets.push_back(cartpack::call_block_offset(image, p));
    }
  });
  py::list list;
  for (const std::uint32_t offset : offsets) list.append(offset);
  return list;
}

py::list scan_gba(py::handle image_object, py::handle format_name) {
  const codec_format& format = find_format("scan_gba", format_name);
  if (format.name != "gba_lz77" && format.name != "gba_rl") {
    throw py::value_error("scan_gba() format must be 'gba_lz77' or 'gba_rl', not " +
                          py::repr(format_name).cast<std::string>());
  }
  // Copied, as for the nametable search, unless it is bytes.
  const input_bytes input("scan_gba", "image", image_object, cartpack::image_limit);
  const std::span<const std::uint8_t> image = input.bytes();
  const std::uint8_t type = format.name == "gba_rl" ? cartpack::gba_rl_type : cartpack::gba_lz77_type;
  const auto work = std::make_unique<cartpack::gba_scan_workspace>();
  cartpack::gba_scan_result result{};
  struct find {
    cartpack::gba_found_stream stream;
    std::vector<std::uint32_t> pointers;
  };
  std::vector<find> finds;
  run_without_gil([&] {
    result = cartpack::scan_gba_streams(image, type, format.decode, *work);
    if (!result.complete) return;
    for (std::size_t i = 0; i < result.pointer_count; ++i) {
      const cartpack::gba_pointer& pointer = work->pointers[i];
      if (finds.empty() || finds.back().stream.offset != pointer.target) {
        finds.push_back({cartpack::describe_gba_stream(image, pointer.target, format.decode, *work), {}});
      }
      finds.back().pointers.push_back(pointer.position);
    }
  });
  if (!result.complete) {
    throw py::value_error("scan_gba: more than " + std::to_string(cartpack::gba_scan_pointer_limit) +
                          " pointers reach the streams found; nothing listed");
  }
  py::list list;
  for (const find& found : finds) {
    py::list pointers;
    for (const std::uint32_t position : found.pointers) pointers.append(position);
    list.append(py::make_tuple(found.stream.offset, found.stream.declared_size, found.stream.stream_length, pointers));
  }
  return list;
}

py::object format_info(py::handle format_name) {
  const codec_format& format = find_format("format_info", format_name);
  return py::reinterpret_borrow<py::object>(format_info_type)(
      py::str(std::string(format.name)), format.plain_multiple, std::min(format.max_plain_length, buffer_size),
      py::bool_(format.encode_optimal != format.encode));
}

// The writable bytes of an image changed in place, held while the call runs. The GIL is
// kept throughout, so no other thread of this interpreter writes them meanwhile.
class writable_image {
 public:
  writable_image(const char* function, py::handle object) {
    const std::string named = std::string(function) + "() image";
    if (!PyObject_CheckBuffer(object.ptr())) {
      throw py::type_error(named + " must be a writable bytes-like object (bytearray, memoryview, mmap, array), not " +
                           type_name(object));
    }
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_WRITABLE) != 0) {
      const bool released = PyMemoryView_Check(object.ptr()) && PyErr_ExceptionMatches(PyExc_ValueError);
      PyErr_Clear();
      if (released) throw py::value_error(named + " is a released memoryview; it holds no bytes any more");
      if (is_closed_mmap(object)) throw py::value_error(named + " is a closed mmap; it holds no bytes any more");
      if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) == 0) {
        PyBuffer_Release(&view_);
        throw py::type_error(named + " is changed in place, so it must be writable: this " + type_name(object) +
                             " is read-only (pass bytearray(image) and keep the result)");
      }
      PyErr_Clear();
      throw py::type_error(named + " must be a contiguous bytes-like object; this " + type_name(object) +
                           " is not contiguous");
    }
  }
  writable_image(const writable_image&) = delete;
  writable_image& operator=(const writable_image&) = delete;
  ~writable_image() { PyBuffer_Release(&view_); }

  std::span<std::uint8_t> bytes() {
    return {static_cast<std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

// The tool's --fix-checksum on an image in memory: the same header search (with the
// copier header told from original_size, the image's size before anything grew it), the
// same sum and the same four bytes written; the notes of its checksum line come as a
// UserWarning when emulators would read another header.
py::object fix_checksum(py::handle image_object, py::handle original_size_object) {
  writable_image held("fix_checksum", image_object);
  const std::span<std::uint8_t> image = held.bytes();
  std::size_t original_size = image.size();
  if (!original_size_object.is_none()) {
    if (!PyLong_Check(original_size_object.ptr()) || PyBool_Check(original_size_object.ptr())) {
      throw py::type_error("fix_checksum() original_size must be an int or None, not " +
                           type_name(original_size_object));
    }
    const py::int_ wanted = py::reinterpret_borrow<py::int_>(original_size_object);
    if (wanted < py::int_(0) || wanted > py::int_(image.size())) {
      throw py::value_error("fix_checksum() original_size is " + py::repr(wanted).cast<std::string>() +
                            "; the image is " + std::to_string(image.size()) + " bytes, and it only grows");
    }
    original_size = wanted.cast<std::size_t>();
  }
  const cartpack::cartridge_header header = cartpack::find_header(image, original_size);
  // With no SNES header, a GBA header's one check byte, as the tool's --fix-checksum writes
  // it; a Game Boy logo keeps the image out of it, as the tool looks for that first.
  if (header.status != cartpack::header_status::found && cartpack::gba_header_present(image) &&
      !cartpack::gb_logo_present(image)) {
    const std::uint8_t old_check = image[cartpack::gba_complement_field];
    const std::uint8_t check = cartpack::gba_complement(image);
    image[cartpack::gba_complement_field] = check;
    return py::reinterpret_borrow<py::object>(checksum_fix_type)(py::str("GBA"), 0, false, old_check, check, false);
  }
  if (header.status != cartpack::header_status::found) {
    throw py::value_error(
        "fix_checksum: no cartridge header found in the image (none, or more than one, at 32704, 65472, 4227008 "
        "or 4259776, each 512 further in behind a copier header); no checksum written");
  }
  const std::uint16_t old_checksum = cartpack::read_checksum(image, header);
  const std::uint16_t checksum = cartpack::compute_checksum(image, header);
  const std::string_view mapping = cartpack::mapping_name(header.mapping);
  // Before the write: a warning made an error leaves the image as it was.
  const cartpack::emulator_reading reading = cartpack::header_emulators_read(image, header);
  if (reading.read_elsewhere) {
    const std::string message = "fix_checksum: emulators read an image over 4 MiB as " +
                                std::string(cartpack::mapping_name(reading.mapping)) +
                                " and compare the checksum of the header at " + std::to_string(reading.offset) +
                                ", not this " + std::string(mapping) + " one";
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
  }
  cartpack::write_checksum(image, header, checksum);
  return py::reinterpret_borrow<py::object>(checksum_fix_type)(
      py::str(std::string(mapping)), header.offset, header.copier_size != 0, old_checksum, checksum,
      py::bool_(cartpack::sum_is_mirrored(image.size() - header.copier_size)));
}

// The map an address is read by: mapping's name, else the one image's header names, the
// copier header told from image's size as the tool tells it. function names the caller.
cartpack::image_layout address_layout(const char* function, py::handle image_object, py::handle mapping_object) {
  const std::string named = std::string(function) + "()";
  cartpack::image_layout layout{cartpack::address_map::lorom, 0, 0};
  bool mapping_given = false;
  if (!mapping_object.is_none()) {
    if (!PyUnicode_Check(mapping_object.ptr())) {
      throw py::type_error(named + " mapping must be a str or None, not " + type_name(mapping_object));
    }
    const std::string word = py::str(mapping_object).cast<std::string>();
    if (!cartpack::parse_address_map(word, layout.mapping)) {
      throw py::value_error(named + " mapping is " + py::repr(mapping_object).cast<std::string>() + "; the maps are " +
                            std::string(cartpack::address_map_words));
    }
    mapping_given = true;
  }
  if (image_object.is_none()) {
    if (!mapping_given) {
      throw py::value_error(std::string(function) + ": no map is known: pass mapping= (one of " +
                            std::string(cartpack::address_map_words) + ") or the image, whose header names it");
    }
    return layout;
  }
  // The headers lie in the first 4 MiB and 64 KiB, behind the copier header.
  const input_bytes input(function, "image", image_object, 0x410000 + cartpack::copier_header_size);
  layout.image_size = input.length();
  layout.copier_size = cartpack::looks_copier_headered(input.length()) ? cartpack::copier_header_size : 0;
  if (mapping_given) return layout;
  const cartpack::map_detection found = cartpack::detect_address_map(input.bytes(), layout.copier_size);
  if (found.status == cartpack::detection_status::chip_mapping) {
    throw py::value_error(std::string(function) + ": the image's header names a chip's mapping (map mode " +
                          std::to_string(found.map_mode) + ") that none of the maps here follows; pass mapping=");
  }
  if (found.status != cartpack::detection_status::found) {
    throw py::value_error(std::string(function) +
                          ": no Game Boy or SNES header is found in the image; pass mapping= (one of " +
                          std::string(cartpack::address_map_words) + ")");
  }
  layout.mapping = found.mapping;
  return layout;
}

std::string map_description(const cartpack::image_layout& layout) {
  return std::string(cartpack::address_map_name(layout.mapping)) +
         (layout.copier_size != 0 ? " behind a 512-byte copier header" : "");
}

// word as a script's hex number word that names a GBA ROM address: its file offset.
bool gba_number(const std::string& word, std::uint32_t& offset) {
  if (word.empty() || word.size() > 8) return false;
  std::uint32_t value = 0;
  for (const char c : word) {
    const bool digit = c >= '0' && c <= '9';
    const bool lower = c >= 'a' && c <= 'f';
    const bool upper = c >= 'A' && c <= 'F';
    if (!digit && !lower && !upper) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit ? c - '0' : (lower ? c - 'a' : c - 'A') + 10);
  }
  return cartpack::gba_word_offset(value, false, offset);
}

// True when the map an address is read by is GBA's. Any fault in telling the map is no
// GBA map here: the call then fails as it did for a word that is no address.
bool reads_gba(py::handle image_object, py::handle mapping_object) {
  try {
    return address_layout("to_offset", image_object, mapping_object).mapping == cartpack::address_map::gba;
  } catch (const py::builtin_exception&) {
    return false;
  }
}

// The tool's reading of an address word in a script, as a function.
std::size_t to_offset(py::handle address_object, py::handle image_object, py::handle mapping_object) {
  if (!PyUnicode_Check(address_object.ptr())) {
    throw py::type_error("to_offset() address must be a str such as '$C0:8000', not " + type_name(address_object));
  }
  const std::string word = py::str(address_object).cast<std::string>();
  const cartpack::address_word parsed = cartpack::parse_address_word(word);
  std::uint32_t gba_offset = 0;
  if (parsed.status == cartpack::address_word_status::not_an_address && gba_number(word, gba_offset) &&
      reads_gba(image_object, mapping_object)) {
    return gba_offset;
  }
  if (parsed.status != cartpack::address_word_status::address) {
    throw py::value_error("to_offset: " + py::repr(address_object).cast<std::string>() +
                          " is not an address (bank:address as in C0:8000 or $C0:8000, or $ and six hex digits)");
  }
  const cartpack::image_layout layout = address_layout("to_offset", image_object, mapping_object);
  const cartpack::offset_result mapped = cartpack::to_offset(layout, parsed.value);
  if (mapped.status == cartpack::address_status::rom || mapped.status == cartpack::address_status::past_end) {
    return mapped.offset;
  }
  throw py::value_error("to_offset: " + word + " reads no byte of ROM under " + map_description(layout) + ": " +
                        std::string(cartpack::address_status_reason(mapped.status, layout.mapping)));
}

// The address the tool's --addresses snes prints for a file offset.
py::str to_address(py::handle offset_object, py::handle image_object, py::handle mapping_object) {
  if (!PyLong_Check(offset_object.ptr()) || PyBool_Check(offset_object.ptr())) {
    throw py::type_error("to_address() offset must be an int, not " + type_name(offset_object));
  }
  const py::int_ wanted = py::reinterpret_borrow<py::int_>(offset_object);
  // The GBA map reaches 32 MiB; the map is told only for an offset a map may reach.
  const bool in_snes_reach = wanted >= py::int_(0) && wanted <= py::int_(std::size_t{1} << 24);
  const bool in_gba_reach = wanted >= py::int_(0) && wanted <= py::int_(std::size_t{1} << 25);
  if (!in_snes_reach) {
    const bool gba = wanted >= py::int_(0) && reads_gba(image_object, mapping_object);
    if (!gba || !in_gba_reach) {
      throw py::value_error("to_address: offset " + py::repr(wanted).cast<std::string>() +
                            (gba ? " is past what GBA ROM addresses reach (32 MiB)"
                                 : " is past what 24-bit addresses reach (16 MiB)"));
    }
  }
  const auto offset = wanted.cast<std::size_t>();
  const cartpack::image_layout layout = address_layout("to_address", image_object, mapping_object);
  std::uint32_t gba_address = 0;
  if (layout.mapping == cartpack::address_map::gba) {
    if (!cartpack::gba_address_of(offset, gba_address)) {
      throw py::value_error("to_address: no address reads offset " + std::to_string(offset) + " under GBA");
    }
    char text[12];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(gba_address));
    return py::str(text);
  }
  const cartpack::address_result found = cartpack::to_address(layout, offset);
  if (found.status == cartpack::reach_status::in_copier_header) {
    throw py::value_error("to_address: offset " + std::to_string(offset) +
                          " lies in the 512-byte copier header, which no address reads");
  }
  if (found.status != cartpack::reach_status::reached) {
    throw py::value_error("to_address: no address reads offset " + std::to_string(offset) + " under " +
                          map_description(layout));
  }
  return py::str(cartpack::format_address(found.address).text);
}

enum class patch_kind { ips, bps };

patch_kind find_patch_kind(py::handle kind) {
  if (PyUnicode_Check(kind.ptr())) {
    const std::string text = py::str(kind).cast<std::string>();
    if (text == "ips") return patch_kind::ips;
    if (text == "bps") return patch_kind::bps;
  } else {
    throw py::type_error("make_patch() kind must be a str, 'ips' or 'bps', not " + type_name(kind));
  }
  const std::string message = "unknown patch kind " + py::repr(kind).cast<std::string>() + "; the kinds are ips, bps";
  PyErr_SetString(unknown_format_error_type, message.c_str());
  throw py::error_already_set();
}

// The tool's --patch writers: the same bytes for the same two images.
py::bytes make_patch(py::handle kind_object, py::handle original_object, py::handle modified_object) {
  const patch_kind kind = find_patch_kind(kind_object);
  constexpr std::size_t whole = SIZE_MAX;
  const input_bytes original("make_patch", "original", original_object, whole);
  const input_bytes modified("make_patch", "modified", modified_object, whole);
  const std::span<const std::uint8_t> source = original.bytes();
  const std::span<const std::uint8_t> target = modified.bytes();
  if (kind == patch_kind::bps && (source.size() > cartpack::bps_max_size || target.size() > cartpack::bps_max_size)) {
    throw py::value_error("make_patch: a BPS patch counts sizes below 4294967296 bytes; original is " +
                          std::to_string(source.size()) + " and modified " + std::to_string(target.size()));
  }
  std::vector<std::uint8_t> patch(kind == patch_kind::ips ? cartpack::ips_patch_bound(target.size())
                                                          : cartpack::bps_patch_bound(source.size(), target.size()));
  // A BPS patch's match indexes are the call's own (up to 32 MiB, only the part its sizes
  // need ever touched), so patches are made side by side.
  std::unique_ptr<cartpack::bps_workspace> work;
  if (kind == patch_kind::bps) {
    work.reset(new (std::nothrow) cartpack::bps_workspace);
    if (!work) throw std::bad_alloc();
  }
  cartpack::patch_result result{};
  run_without_gil([&] {
    result = kind == patch_kind::ips ? cartpack::write_ips(source, target, patch)
                                     : cartpack::write_bps(source, target, patch, *work);
  });
  switch (result.status) {
    case cartpack::patch_status::ok:
      return to_bytes(std::span(patch).first(result.patch_length));
    case cartpack::patch_status::target_shorter:
      throw py::value_error("make_patch: modified is " + std::to_string(target.size()) + " bytes, shorter than the " +
                            std::to_string(source.size()) + " of original, and an IPS patch cannot cut a file; make "
                            "a 'bps' patch");
    case cartpack::patch_status::offset_too_large:
      throw py::value_error("make_patch: modified differs from original at 16777216 or later, past what an IPS "
                            "offset reaches; make a 'bps' patch");
    default:
      throw py::value_error("make_patch: internal error: the patch could not be made");
  }
}

// A BPS patch names the size of what it makes, which a few bytes can set to anything; the
// largest cartridge images are a small part of this.
constexpr std::size_t applied_target_limit = std::size_t{1} << 28;

std::string_view apply_status_name(cartpack::apply_status status) {
  switch (status) {
    case cartpack::apply_status::ok: return "ok";
    case cartpack::apply_status::not_a_patch: return "not_a_patch";
    case cartpack::apply_status::truncated: return "truncated";
    case cartpack::apply_status::wrong_source: return "wrong_source";
    case cartpack::apply_status::bad_reference: return "bad_reference";
    case cartpack::apply_status::damaged: return "damaged";
    case cartpack::apply_status::target_too_large: return "target_too_large";
  }
  return "unknown";
}

std::string crc_text(std::uint32_t crc) {
  char text[12];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

// What is wrong with a patch for this original, in words.
std::string apply_fault_reason(const char* kind, const cartpack::apply_result& result, std::size_t original_size) {
  const std::string at = std::to_string(result.patch_offset);
  switch (result.status) {
    case cartpack::apply_status::not_a_patch:
      return "patch is neither an IPS patch (\"PATCH\" first) nor a BPS patch (\"BPS1\" first)";
    case cartpack::apply_status::truncated:
      return std::string("the ") + kind + " patch is cut short or malformed at " + at;
    case cartpack::apply_status::wrong_source:
      return "the BPS patch is for another file: it was made from one with CRC32 " + crc_text(result.expected_crc) +
             ", and original (" + std::to_string(original_size) + " bytes) has CRC32 " + crc_text(result.actual_crc);
    case cartpack::apply_status::bad_reference:
      return "the BPS patch's action at " + at + " reaches outside the original or the file made so far";
    case cartpack::apply_status::damaged:
      return "the BPS patch is damaged: the CRC32 at " + at + " says " + crc_text(result.expected_crc) +
             " and the bytes give " + crc_text(result.actual_crc);
    case cartpack::apply_status::target_too_large:
      return "the BPS patch makes a file of " + std::to_string(result.target_length) + " bytes, more than the " +
             std::to_string(applied_target_limit) + " a patch is applied for here";
    default:
      return "the patch could not be applied";
  }
}

py::bytes apply_patch(py::handle patch_object, py::handle original_object) {
  constexpr std::size_t whole = SIZE_MAX;
  const input_bytes patch_input("apply_patch", "patch", patch_object, whole);
  const input_bytes original("apply_patch", "original", original_object, whole);
  const std::span<const std::uint8_t> patch = patch_input.bytes();
  const std::span<const std::uint8_t> source = original.bytes();
  const bool bps = patch.size() >= 4 && std::memcmp(patch.data(), "BPS1", 4) == 0;
  const char* const kind = bps ? "BPS" : "IPS";

  cartpack::apply_result result{};
  std::vector<std::uint8_t> target;
  run_without_gil([&] {
    result = cartpack::patch_target_size(patch, source.size());
    if (result.status != cartpack::apply_status::ok) return;
    // An IPS target never passes its original and 16 MiB of records; a BPS one asking for
    // more than the limit is offered no room, and the applier says which fault comes first.
    const std::size_t room = bps && result.target_length > applied_target_limit ? 0 : result.target_length;
    target.resize(room);
    result = bps ? cartpack::apply_bps(source, patch, target) : cartpack::apply_ips(source, patch, target);
  });
  if (result.status != cartpack::apply_status::ok) {
    const std::string message = "apply_patch: " + apply_fault_reason(kind, result, source.size()) + "; nothing made";
    raise(patch_error_type, message,
          {{"status", py::str(apply_status_name(result.status))},
           {"patch_offset", py::int_(result.patch_offset)}});
  }
  return to_bytes(std::span(target).first(result.target_length));
}

py::list formats() {
  py::list names;
  for (const codec_format& format : cartpack::codec_formats()) names.append(py::str(std::string(format.name)));
  return names;
}

py::tuple plain_lengths(py::handle format_name) {
  const codec_format& format = find_format("plain_lengths", format_name);
  return py::make_tuple(format.plain_multiple, std::min(format.max_plain_length, buffer_size));
}

// A named tuple type of the module, with its docstring and one for each field.
PyObject* make_result_type(const char* name, const char* doc,
                           std::initializer_list<std::pair<const char*, const char*>> fields) {
  py::list names;
  for (const auto& field : fields) names.append(field.first);
  py::object type = py::module_::import("collections").attr("namedtuple")(name, names, py::arg("module") = "cartpack");
  type.attr("__doc__") = doc;
  for (const auto& field : fields) type.attr(field.first).attr("__doc__") = field.second;
  return type.release().ptr();
}

}  // namespace

PYBIND11_MODULE(_cartpack, module) {
  // Each docstring starts with the function's signature line as CPython writes it for its
  // own functions ("name(parameters)\n--\n\n"), which help() and inspect.signature read;
  // pybind11's own signature lines would be C++ types. The rest is the docstring
  // cartpack/__init__.pyi carries.
  py::options options;
  options.disable_function_signatures();

  module.doc() = "cartpack's codecs: decode and encode the compressed blocks of cartridge ROM images.";
  module.attr("__version__") = CARTPACK_VERSION;

  decode_error_type = PyErr_NewExceptionWithDoc(
      "cartpack.DecodeError",
      "A stream that cannot be decoded. status is 'truncated', 'output_full', 'bad_reference'\n"
      "or 'bad_header' (a GBA stream whose type byte is not its format's);\n"
      "stream_offset is where in the data the faulty token starts; partial holds the bytes\n"
      "decoded before it.",
      PyExc_ValueError, nullptr);
  encode_error_type = PyErr_NewExceptionWithDoc(
      "cartpack.EncodeError",
      "Plain data the format's encoder refuses. status is 'bad_length', 'input_too_long' or\n"
      "'output_full'; the message names the reason in the tool's words.",
      PyExc_ValueError, nullptr);
  // A LookupError, as codecs.lookup raises for a name it does not know, and a ValueError,
  // as the module raised before.
  const py::tuple lookup_bases = py::make_tuple(py::handle(PyExc_LookupError), py::handle(PyExc_ValueError));
  unknown_format_error_type = PyErr_NewExceptionWithDoc(
      "cartpack.UnknownFormatError",
      "A format name (or patch kind) the module does not know; the message lists the known ones.\n"
      "It is a LookupError, as codecs.lookup raises, and a ValueError.",
      lookup_bases.ptr(), nullptr);
  patch_error_type = PyErr_NewExceptionWithDoc(
      "cartpack.PatchError",
      "A patch that cannot be applied to this original. status is 'not_a_patch', 'truncated',\n"
      "'wrong_source' (a BPS patch made for another file), 'bad_reference', 'damaged' (a BPS\n"
      "CRC32 that does not hold) or 'target_too_large'; patch_offset is where in the patch\n"
      "the fault lies.",
      PyExc_ValueError, nullptr);
  if (decode_error_type == nullptr || encode_error_type == nullptr || unknown_format_error_type == nullptr ||
      patch_error_type == nullptr) {
    throw py::error_already_set();
  }
  module.attr("DecodeError") = py::reinterpret_borrow<py::object>(decode_error_type);
  module.attr("EncodeError") = py::reinterpret_borrow<py::object>(encode_error_type);
  module.attr("UnknownFormatError") = py::reinterpret_borrow<py::object>(unknown_format_error_type);
  module.attr("PatchError") = py::reinterpret_borrow<py::object>(patch_error_type);

  format_info_type = make_result_type(
      "FormatInfo", "What a format's encoders take, as format_info() tells it.",
      {{"name", "The format's name, as formats() lists it."},
       {"group_size", "Plain data is whole groups of this many bytes (1: any length)."},
       {"max_plain_length", "The longest plain data the format can count, in bytes."},
       {"has_optimal", "Whether encode(optimal=True) may give a shorter stream than the original compressor's."}});
  checksum_fix_type = make_result_type(
      "ChecksumFix", "What fix_checksum() found and wrote.",
      {{"layout", "The header's mapping: 'LoROM', 'HiROM', 'ExLoROM' or 'ExHiROM'; 'GBA' for a GBA image."},
       {"header_offset", "The header's first byte (the title's) in the image, the copier header included."},
       {"copier_header", "Whether the image starts with a 512-byte copier header."},
       {"old_checksum", "The checksum field as the image held it."},
       {"new_checksum", "The checksum written (its complement beside it)."},
       {"whole_banks", "Whether the size is whole 32 KiB banks, so the sum is taken over the image "
                       "mirrored to a power of two, as emulators take it; else every byte once."}});
  module.attr("FormatInfo") = py::reinterpret_borrow<py::object>(format_info_type);
  module.attr("ChecksumFix") = py::reinterpret_borrow<py::object>(checksum_fix_type);

  py::module_::import("atexit").attr("register")(py::cpp_function(&wait_for_calls_without_gil));
  const py::module_ os = py::module_::import("os");
  if (py::hasattr(os, "register_at_fork")) {
    os.attr("register_at_fork")(py::arg("after_in_child") = py::cpp_function(&forget_calls_of_other_threads));
  }

  module.def("formats", &formats,
             "formats()\n--\n\n"
             "The format names, in the order of the tool's table of formats.");
  module.def("plain_lengths", &plain_lengths, py::arg("format"),
             "plain_lengths(format)\n--\n\n"
             "The plain lengths encode takes for the format, as (multiple, longest): every\n"
             "multiple of the first up to the second (at most 64 KiB, a block).");
  module.def("format_info", &format_info, py::arg("format"),
             "format_info(format)\n--\n\n"
             "The FormatInfo of a format: its group size, the longest plain data it takes and\n"
             "whether its shortest-stream encoder differs from the original compressor's. An\n"
             "unknown name raises UnknownFormatError.");
  module.def("decode", &decode, py::arg("format"), py::arg("data"),
             "decode(format, data)\n--\n\n"
             "Decodes the block at the start of data (any bytes-like object; only its first 64 KiB\n"
             "are read, as they are when the call starts) and returns (plain, stream_length): the\n"
             "decoded bytes and the number of bytes of data the block takes. A faulty stream raises\n"
             "DecodeError.");
  module.def("encode", &encode, py::arg("format"), py::arg("plain"), py::arg("optimal") = false,
             "encode(format, plain, optimal=False)\n--\n\n"
             "Encodes plain (any bytes-like object, at most 64 KiB) into the stream the tool writes,\n"
             "byte for byte. With optimal=True, into the shortest stream the format allows, as the\n"
             "tool's --optimal writes it (it decodes to the same bytes, but differs from the original\n"
             "compressor's). The LZ family's formats (lz1, lz2, lz3, lz5, hal) have only the shortest\n"
             "stream: optimal gives the same bytes. An input the format refuses raises EncodeError.");
  module.def("scan_gba", &scan_gba, py::arg("image"), py::arg("format"),
             "scan_gba(image, format)\n--\n\n"
             "The GBA streams of the format ('gba_lz77' or 'gba_rl') that ROM pointers in the image reach, as\n"
             "scan_gba_lz77 and scan_gba_rl list them: (offset, declared size, stream length, pointer offsets),\n"
             "in ascending offset order (the image's first 32 MiB are searched).");
  module.def("find_nametable_calls", &find_nametable_calls, py::arg("image"),
             "find_nametable_calls(image)\n--\n\n"
             "The file offsets of the nametable blocks that the image's 65816 code loads, in the\n"
             "order of its calls, as scan_sprite prints them (the image's first 32 MiB are searched).");
  module.def("fix_checksum", &fix_checksum, py::arg("image"), py::arg("original_size") = py::none(),
             "fix_checksum(image, original_size=None)\n--\n\n"
             "Writes the cartridge header's checksum and complement into image (a bytearray or any\n"
             "writable bytes-like object, changed in place) as the tool's --fix-checksum does: the\n"
             "same header search, sum and four bytes. original_size is the image's size before it\n"
             "grew (the copier header is told from it; None: its size now). Returns a ChecksumFix;\n"
             "no header raises ValueError, and a header emulators would not read gives a UserWarning.\n"
             "With no SNES header, a GBA image (EAh at 3 and 96h at 0xB2, no Game Boy logo) gets\n"
             "the complement check at 0xBD instead: layout 'GBA', header_offset 0, the old and new\n"
             "byte, whole_banks False.");
  module.def("to_offset", &to_offset, py::arg("address"), py::arg("image") = py::none(), py::arg("mapping") = py::none(),
             "to_offset(address, image=None, mapping=None)\n--\n\n"
             "The file offset a script's address word ('$C0:8000', 'C0:8000', '$C08000', '01:4000')\n"
             "reads, as the tool reads it: by mapping (one of lorom, hirom, exlorom, exhirom, gb, gba),\n"
             "else by the map image's header names; behind a 512-byte copier header when image's\n"
             "size is whole 32 KiB banks plus 512. An address past the image's end gives the offset\n"
             "a write there would grow it to. Under the GBA map a hex number 08000000-0DFFFFFF\n"
             "('08123456') is a ROM address, offset address & 0x1FFFFFF. A word that is no address, no\n"
             "map known, or an address that reads no ROM (work RAM, registers, save RAM) raises ValueError.");
  module.def("to_address", &to_address, py::arg("offset"), py::arg("image") = py::none(),
             py::arg("mapping") = py::none(),
             "to_address(offset, image=None, mapping=None)\n--\n\n"
             "The address that reads file offset, as --addresses snes prints it ('$C0:8000': LoROM\n"
             "banks 80-FF, HiROM C0-FF, Game Boy nn:4000), by the map and copier header to_offset\n"
             "takes; under the GBA map, as --addresses gba prints it ('08123456', up to 0x2000000). An\n"
             "offset in the copier header or past what the map reaches raises ValueError.");
  module.def("make_patch", &make_patch, py::arg("kind"), py::arg("original"), py::arg("modified"),
             "make_patch(kind, original, modified)\n--\n\n"
             "The IPS (kind 'ips') or BPS ('bps') patch that turns original into modified, as the\n"
             "tool's --patch writes it. What the kind cannot express (an IPS patch that would cut\n"
             "the file or reach 16 MiB) raises ValueError.");
  module.def("apply_patch", &apply_patch, py::arg("patch"), py::arg("original"),
             "apply_patch(patch, original)\n--\n\n"
             "The file an IPS or BPS patch makes of original (the kind is read from the patch).\n"
             "A BPS patch's CRC32s are checked: one made for another file, a damaged one or one\n"
             "cut short raises PatchError, and nothing is made.");
}
