// The Python module cartpack._cartpack: every format's decoder and encoder and the
// nametable call search, over any bytes-like object, read in place. Errors speak the
// tool's words (the command word, hex numbers, what is wrong); the GIL is released
// while a codec or the search runs.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/codec.h"
#include "codecs/format_table.h"
#include "scan/nametable_calls.h"

namespace py = pybind11;

namespace {

using cartpack::buffer_size;
using cartpack::codec_format;
using cartpack::codec_status;

// The scan reads the image's first 16 MiB, as the tool's scan_sprite does.
constexpr std::size_t scan_length = 16777216;

// The encoders keep their match indexes in static tables (the default format's and gb's),
// so two of them must never run at once; decoders and the search hold no state and run
// side by side. One lock for every encoder: no table is ever shared across a race.
std::mutex encoder_lock;

PyObject* decode_error_type = nullptr;
PyObject* encode_error_type = nullptr;

std::string hex(std::size_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

std::string_view status_name(codec_status status) {
  switch (status) {
    case codec_status::ok: return "ok";
    case codec_status::truncated: return "truncated";
    case codec_status::output_full: return "output_full";
    case codec_status::bad_reference: return "bad_reference";
    case codec_status::bad_length: return "bad_length";
    case codec_status::input_too_long: return "input_too_long";
    case codec_status::bad_header: return "bad_header";
  }
  return "unknown";
}

std::string format_list() {
  std::string names;
  for (const codec_format& format : cartpack::codec_formats()) {
    if (!names.empty()) names += ", ";
    names += format.name;
  }
  return names;
}

std::string type_name(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

const codec_format& find_format(const char* function, py::handle name) {
  if (!PyUnicode_Check(name.ptr())) {
    throw py::type_error(std::string(function) + "() format must be a str, a format name such as 'gb', not " +
                         type_name(name));
  }
  const std::string text = name.cast<std::string>();
  const codec_format* const format = cartpack::find_format(text);
  if (format == nullptr) {
    throw py::value_error("unknown format '" + text + "'; the formats are " + format_list());
  }
  return *format;
}

// A bytes-like argument held for the call: its bytes are read where they lie, and the
// object cannot be resized or closed until the call is done.
class byte_view {
 public:
  byte_view(const char* function, const char* argument, py::handle object) {
    if (!PyObject_CheckBuffer(object.ptr())) {
      throw py::type_error(std::string(function) + "() " + argument +
                           " must be a bytes-like object (bytes, bytearray, memoryview, mmap, array), not " +
                           type_name(object));
    }
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      throw py::type_error(std::string(function) + "() " + argument +
                           " must be a contiguous bytes-like object; this " + type_name(object) +
                           " is not contiguous (copy it with bytes() first)");
    }
  }
  byte_view(const byte_view&) = delete;
  byte_view& operator=(const byte_view&) = delete;
  ~byte_view() { PyBuffer_Release(&view_); }

  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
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

// Where the decoder stopped and why, in the words of the tool's decode error line.
std::string decode_fault_reason(const cartpack::decode_result& result, std::size_t stream_size) {
  const std::string token_at = hex(result.stream_length);
  switch (result.status) {
    case codec_status::truncated:
      if (stream_size == buffer_size) return "the stream does not end within the " + hex(buffer_size) + " bytes read";
      return "the token at " + token_at + " runs past the end of the data at " + hex(stream_size);
    case codec_status::output_full:
      return "the token at " + token_at + " would take the decoded data past " + hex(buffer_size) + " bytes";
    case codec_status::bad_reference:
      return "the copy at " + token_at + " reaches before the start of the output";
    default:
      return "the decoder stopped";
  }
}

// Messages name the tool's command for the format, as its error lines do: the main
// format takes the bare words, every other one its name after them.
std::string command_word(std::string_view verb, const codec_format& format) {
  std::string word(verb);
  if (format.name != "default") word.append("_").append(format.name);
  return word;
}

py::tuple decode(py::handle format_name, py::handle data) {
  const codec_format& format = find_format("decode", format_name);
  const byte_view view("decode", "data", data);
  const std::span<const std::uint8_t> stream = view.bytes().first(std::min(view.bytes().size(), buffer_size));

  std::vector<std::uint8_t> plain(buffer_size);
  cartpack::decode_result result;
  {
    const py::gil_scoped_release unlocked;
    result = format.decode(stream, plain);
  }
  const std::span<const std::uint8_t> decoded = std::span(plain).first(result.decoded_length);

  if (result.pointer_codes != 0) {
    const std::string message = command_word("decode", format) + ": Problem - 7f vram ptr code detected (" +
                                std::to_string(result.pointer_codes) + " passed over, nothing decoded for them)";
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
  }
  if (result.status != codec_status::ok) {
    const std::string message = command_word("decode", format) + ": " + decode_fault_reason(result, stream.size()) +
                                "; partial holds the " + hex(result.decoded_length) + " bytes decoded before it";
    raise(decode_error_type, message,
          {{"status", py::str(status_name(result.status))},
           {"stream_offset", py::int_(result.stream_length)},
           {"partial", to_bytes(decoded)}});
  }
  return py::make_tuple(to_bytes(decoded), result.stream_length);
}

[[noreturn]] void refuse(const codec_format& format, std::string_view status, const std::string& reason) {
  raise(encode_error_type, command_word("encode", format) + ": " + reason, {{"status", py::str(status)}});
}

py::bytes encode(py::handle format_name, py::handle plain_object, py::handle optimal_object) {
  const codec_format& format = find_format("encode", format_name);
  const byte_view view("encode", "plain", plain_object);
  if (!PyBool_Check(optimal_object.ptr())) {
    throw py::type_error("encode() optimal must be True or False, not " + type_name(optimal_object));
  }
  // The shortest stream the format allows, or the original compressor's, byte for byte.
  cartpack::encoder_fn* const encoder = optimal_object.ptr() == Py_True ? format.encode_optimal : format.encode;
  const std::span<const std::uint8_t> plain = view.bytes();
  const std::size_t n = plain.size();
  // The same refusals as the tool's encode job, in its words; the input is called plain.
  if (n > buffer_size) {
    refuse(format, "input_too_long",
           "plain is longer than " + hex(buffer_size) + " bytes, the most one block holds");
  }

  std::vector<std::uint8_t> stream(buffer_size);
  std::vector<std::uint8_t> check_plain(buffer_size);
  cartpack::encode_result encoded;
  cartpack::decode_result check{};
  {
    const py::gil_scoped_release unlocked;
    {
      const std::lock_guard locked(encoder_lock);
      encoded = encoder(plain, stream);
    }
    // As the tool does before it writes: the stream must give the plain bytes back (a
    // format that pads may give more) and end exactly where the encoder said.
    if (encoded.status == codec_status::ok) {
      check = format.decode(std::span(stream).first(encoded.stream_length), check_plain);
    }
  }
  switch (encoded.status) {
    case codec_status::ok:
      break;
    case codec_status::bad_length:
      refuse(format, status_name(encoded.status), "plain is " + hex(n) + " bytes, not a multiple of " + hex(format.plain_multiple));
    case codec_status::input_too_long:
      refuse(format, status_name(encoded.status),
             "plain is " + hex(n) + " bytes, more than the " + hex(format.max_plain_length) + " the " +
                 std::string(format.name) + " format can count");
    case codec_status::output_full:
      refuse(format, status_name(encoded.status),
             "the stream for plain would pass " + hex(buffer_size) + " bytes, the most one block holds");
    default:
      refuse(format, status_name(encoded.status), "internal error: the encoder stopped on plain");
  }
  const bool decodes_back = check.status == codec_status::ok && check.stream_length == encoded.stream_length &&
                            check.decoded_length >= n && std::equal(plain.begin(), plain.end(), check_plain.begin());
  if (!decodes_back) {
    refuse(format, "internal", "internal error: the encoded stream does not decode back to plain");
  }
  return to_bytes(std::span(stream).first(encoded.stream_length));
}

py::list find_nametable_calls(py::handle image_object) {
  const byte_view view("find_nametable_calls", "image", image_object);
  const std::span<const std::uint8_t> image = view.bytes().first(std::min(view.bytes().size(), scan_length));
  std::vector<std::uint32_t> offsets;
  {
    const py::gil_scoped_release unlocked;
    for (std::size_t p = cartpack::find_nametable_call(image, 0); p < image.size();
         p = cartpack::find_nametable_call(image, p + 1)) {
      offsets.push_back(cartpack::call_block_offset(image, p));
    }
  }
  py::list list;
  for (const std::uint32_t offset : offsets) list.append(offset);
  return list;
}

py::list formats() {
  py::list names;
  for (const codec_format& format : cartpack::codec_formats()) names.append(py::str(std::string(format.name)));
  return names;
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
      "A stream that cannot be decoded. status is 'truncated', 'output_full' or 'bad_reference';\n"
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

  module.def("formats", &formats, "The format names, in the order of the tool's table of formats.");
  module.def("decode", &decode, py::arg("format"), py::arg("data"),
             "Decodes the block at the start of data (any bytes-like object, read in place; only its\n"
             "first 64 KiB are read) and returns (plain, stream_length): the decoded bytes and the\n"
             "number of bytes of data the block takes. A faulty stream raises DecodeError.");
  module.def("encode", &encode, py::arg("format"), py::arg("plain"), py::arg("optimal") = false,
             "Encodes plain (any bytes-like object, at most 64 KiB) into the stream the tool writes,\n"
             "byte for byte. With optimal=True, into the shortest stream the format allows, as the\n"
             "tool's --optimal writes it (it decodes to the same bytes, but differs from the original\n"
             "compressor's). An input the format refuses raises EncodeError.");
  module.def("find_nametable_calls", &find_nametable_calls, py::arg("image"),
             "The file offsets of the nametable blocks that the image's 65816 code loads, in the\n"
             "order of its calls, as scan_sprite prints them (the image's first 16 MiB are searched).");
}
