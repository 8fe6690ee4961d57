// The Python module cartpack._cartpack: every format's decoder and encoder and the
// nametable call search, over any bytes-like object (a bytes object read in place, any
// other copied first). Errors speak the tool's words (the command word, what is wrong)
// with numbers in decimal; the GIL is released while a codec or the search runs.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cartpack/codec.h"
#include "cartpack/format_table.h"
#include "cartpack/gba.h"
#include "codecs/codec_words.h"
#include "scan/gba_streams.h"
#include "scan/nametable_calls.h"

namespace py = pybind11;

namespace {

using cartpack::buffer_size;
using cartpack::codec_format;
using cartpack::codec_status;
using cartpack::command_verb;

// The encoders keep their match indexes in static tables (the default format's and gb's),
// so two of them must never run at once; decoders and the search hold no state and run
// side by side. One lock for every encoder: no table is ever shared across a race.
std::mutex encoder_lock;
// The GBA encoders' tables, which they take from their caller; used under the same lock.
const std::unique_ptr<cartpack::gba_workspace> gba_work = std::make_unique<cartpack::gba_workspace>();

PyObject* decode_error_type = nullptr;
PyObject* encode_error_type = nullptr;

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
  throw py::value_error("unknown format " + py::repr(name).cast<std::string>() + "; the formats are " + format_list());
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

std::string decode_fault(const cartpack::decode_result& result, const codec_format& format,
                         std::span<const std::uint8_t> stream) {
  char text[sentence_size];
  const cartpack::decode_place place{0, stream.size(), "data", "partial", format.max_stream_length, format.name, stream};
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
    const std::string message = command_word(command_verb::decode, format) + ": " + decode_fault(result, format, stream);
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
  const std::span<const std::uint8_t> plain = input.bytes();
  const std::size_t n = input.length();
  // The same refusals as the tool's encode job, in its words; the input is called plain.
  if (n > buffer_size) {
    refuse(format, cartpack::status_name(codec_status::input_too_long),
           encode_refusal(codec_status::input_too_long, format, n));
  }

  std::vector<std::uint8_t> stream(format.max_stream_length);
  std::vector<std::uint8_t> check_plain(buffer_size);
  cartpack::encode_result encoded{};
  bool decodes_back = false;
  run_without_gil([&] {
    {
      const std::lock_guard locked(encoder_lock);
      encoded = cartpack::encode_block(format, optimal, plain, stream, *gba_work);
    }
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

py::list formats() {
  py::list names;
  for (const codec_format& format : cartpack::codec_formats()) names.append(py::str(std::string(format.name)));
  return names;
}

py::tuple plain_lengths(py::handle format_name) {
  const codec_format& format = find_format("plain_lengths", format_name);
  return py::make_tuple(format.plain_multiple, std::min(format.max_plain_length, buffer_size));
}

}  // namespace

PYBIND11_MODULE(_cartpack, module) {
  // The docstrings are the ones cartpack/__init__.pyi carries; pybind11's own signature
  // lines would only repeat the stubs.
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
  if (decode_error_type == nullptr || encode_error_type == nullptr) throw py::error_already_set();
  module.attr("DecodeError") = py::reinterpret_borrow<py::object>(decode_error_type);
  module.attr("EncodeError") = py::reinterpret_borrow<py::object>(encode_error_type);

  py::module_::import("atexit").attr("register")(py::cpp_function(&wait_for_calls_without_gil));
  const py::module_ os = py::module_::import("os");
  if (py::hasattr(os, "register_at_fork")) {
    os.attr("register_at_fork")(py::arg("after_in_child") = py::cpp_function(&forget_calls_of_other_threads));
  }

  module.def("formats", &formats, "The format names, in the order of the tool's table of formats.");
  module.def("plain_lengths", &plain_lengths, py::arg("format"),
             "The plain lengths encode takes for the format, as (multiple, longest): every\n"
             "multiple of the first up to the second (at most 64 KiB, a block).");
  module.def("decode", &decode, py::arg("format"), py::arg("data"),
             "Decodes the block at the start of data (any bytes-like object; only its first 64 KiB\n"
             "are read, as they are when the call starts) and returns (plain, stream_length): the\n"
             "decoded bytes and the number of bytes of data the block takes. A faulty stream raises\n"
             "DecodeError.");
  module.def("encode", &encode, py::arg("format"), py::arg("plain"), py::arg("optimal") = false,
             "Encodes plain (any bytes-like object, at most 64 KiB) into the stream the tool writes,\n"
             "byte for byte. With optimal=True, into the shortest stream the format allows, as the\n"
             "tool's --optimal writes it (it decodes to the same bytes, but differs from the original\n"
             "compressor's). An input the format refuses raises EncodeError.");
  module.def("scan_gba", &scan_gba, py::arg("image"), py::arg("format"),
             "The GBA streams of the format ('gba_lz77' or 'gba_rl') that ROM pointers in the image reach, as\n"
             "scan_gba_lz77 and scan_gba_rl list them: (offset, declared size, stream length, pointer offsets),\n"
             "in ascending offset order (the image's first 32 MiB are searched).");
  module.def("find_nametable_calls", &find_nametable_calls, py::arg("image"),
             "The file offsets of the nametable blocks that the image's 65816 code loads, in the\n"
             "order of its calls, as scan_sprite prints them (the image's first 32 MiB are searched).");
}
