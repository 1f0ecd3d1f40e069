// Code pages on POSIX: the system's is the locale's character set (LC_CTYPE); every named one
// goes through the C library's iconv.

#include "engine/code_page.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace recipe {
namespace {

// The engine's characters as iconv names them, in the machine's byte order.
constexpr const char* kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One direction of iconv; a descriptor keeps state, so one call at a time.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : descriptor_(::iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) ::iconv_close(descriptor_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return descriptor_ != kNoConverter; }

  // Converts as much of in as it can into out, advancing both; errno as iconv leaves it.
  std::size_t Convert(const char*& in, std::size_t& in_left, char*& out, std::size_t& out_left) {
    return ::iconv(descriptor_, const_cast<char**>(&in), &in_left, &out, &out_left);
  }
  void Reset() { ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t descriptor_;
};

// The multi-byte character sets whose characters hold no ASCII byte below 0x40 past their first
// byte, by their names with case, '-' and '_' ignored: the double-byte sets of Japan, China, Korea
// and Taiwan, EUC and GB18030.
bool KnownToKeepDelimitersOut(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "SHIFTJIS", "SJIS",  "MSKANJI",    "CP932",  "WINDOWS31J", "EUCJP",   "EUCJPMS", "CP936",
      "GBK",      "MS936", "WINDOWS936", "GB2312", "EUCCN",      "GB18030", "CP949",   "UHC",
      "EUCKR",    "BIG5",  "BIGFIVE",    "CP950",  "BIG5HKSCS",  "JOHAB",   "CP1361",  "EUCTW"};
  std::string key;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const std::string_view known : kNames) {
    if (key == known) return true;
  }
  return false;
}

class IconvConverter : public MultiByteConverter {
 public:
  explicit IconvConverter(const std::string& name)
      : decoder_(kUtf32, name.c_str()),
        encoder_(name.c_str(), kUtf32),
        keeps_delimiters_out_(KnownToKeepDelimitersOut(name)) {}
  bool ok() const { return decoder_.ok() && encoder_.ok(); }
  bool KeepsDelimitersOut() const override { return keeps_delimiters_out_; }

  char32_t* Decode(std::string_view bytes, char32_t* out) const override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const char* in = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    while (in != end) {
      const char* const from = in;
      std::size_t in_left = static_cast<std::size_t>(end - in);
      char* put = reinterpret_cast<char*>(out);
      std::size_t out_left = in_left * sizeof(char32_t);
      decoder_.Reset();
      if (decoder_.Convert(in, in_left, put, out_left) != static_cast<std::size_t>(-1)) {
        return reinterpret_cast<char32_t*>(put);
      }
      // The converter stopped at an invalid or cut-short sequence. Some converters (glibc's CP949
      // for an unassigned pair) step over a bad sequence before they say so: what they gave is
      // trusted only when the bytes before the stop convert cleanly on their own; else that part
      // is taken a character at a time.
      if (in != from &&
          !ConvertsCleanly(std::string_view(from, static_cast<std::size_t>(in - from)))) {
        // Up to the byte it stopped at, which is past the end when it stepped over the last
        // bytes.
        const auto taken =
            std::min(static_cast<std::size_t>(in - from) + 1, static_cast<std::size_t>(end - from));
        out = DecodeEachCharacter(std::string_view(from, taken), out);
        in = from + taken;
        continue;
      }
      out = reinterpret_cast<char32_t*>(put);
      if (in == end) break;
      // Its first byte is kept as it is, then go on.
      *out++ = CodePage::kRawByteBase + static_cast<unsigned char>(*in);
      ++in;
    }
    return out;
  }

  bool Encode(std::u32string_view text, std::string& out) const override {
    const std::lock_guard<std::mutex> lock(mutex_);
    encoder_.Reset();
    const std::size_t base = out.size();
    const char* in = reinterpret_cast<const char*>(text.data());
    std::size_t in_left = text.size() * sizeof(char32_t);
    // Enough for every code page there is; more room is made if a character takes more.
    out.resize(base + text.size() * 8 + 16);
    char* put = out.data() + base;
    std::size_t out_left = out.size() - base;
    while (true) {
      const std::size_t done = encoder_.Convert(in, in_left, put, out_left);
      if (done != static_cast<std::size_t>(-1)) {
        // The shift back to the initial state, for stateful code pages.
        const char* none = nullptr;
        std::size_t zero = 0;
        encoder_.Convert(none, zero, put, out_left);
        out.resize(static_cast<std::size_t>(put - out.data()));
        return true;
      }
      if (errno != E2BIG) {
        out.resize(base);
        return false;
      }
      const auto used = static_cast<std::size_t>(put - out.data());
      out.resize(out.size() * 2);
      put = out.data() + used;
      out_left = out.size() - used;
    }
  }

 private:
  // True when bytes convert with no error; what they give is thrown away.
  bool ConvertsCleanly(std::string_view bytes) const {
    std::u32string scratch(bytes.size(), U'\0');
    const char* in = bytes.data();
    std::size_t in_left = bytes.size();
    char* put = reinterpret_cast<char*>(scratch.data());
    std::size_t out_left = scratch.size() * sizeof(char32_t);
    decoder_.Reset();
    return decoder_.Convert(in, in_left, put, out_left) != static_cast<std::size_t>(-1) &&
           in_left == 0;
  }

  // One character from the shortest sequence of bytes that converts to exactly one, else a byte
  // kept as it is, over and over: slow, for the rare stretch that converts only with errors.
  char32_t* DecodeEachCharacter(std::string_view bytes, char32_t* out) const {
    constexpr std::size_t kLongest = 4;
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t used = 0;
      char32_t c = 0;
      for (std::size_t length = 1; length <= kLongest && at + length <= bytes.size(); ++length) {
        const char* in = bytes.data() + at;
        std::size_t in_left = length;
        char* put = reinterpret_cast<char*>(&c);
        std::size_t out_left = sizeof c;
        decoder_.Reset();
        const std::size_t done = decoder_.Convert(in, in_left, put, out_left);
        if (done != static_cast<std::size_t>(-1) && in_left == 0 && out_left == 0) {
          used = length;
          break;
        }
        if (done == static_cast<std::size_t>(-1) && errno != EINVAL) break;  // no longer helps
      }
      if (used == 0) {
        *out++ = CodePage::kRawByteBase + static_cast<unsigned char>(bytes[at]);
        ++at;
      } else {
        *out++ = c;
        at += used;
      }
    }
    return out;
  }

  mutable std::mutex mutex_;
  mutable Iconv decoder_;
  mutable Iconv encoder_;
  bool keeps_delimiters_out_;
};

}  // namespace

std::string CodePage::SystemName() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && *codeset != '\0' ? codeset : "ANSI_X3.4-1968";
}

std::optional<CodePage> CodePage::OpenNamed(const std::string& name) {
  auto converter = std::make_shared<IconvConverter>(name);
  if (!converter->ok()) return std::nullopt;
  // A code page is single-byte when no byte alone is the start of a longer character.
  std::array<char32_t, 256> chars{};
  Iconv decoder(kUtf32, name.c_str());
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const char* in = &byte;
    std::size_t in_left = 1;
    char32_t c = 0;
    char* out = reinterpret_cast<char*>(&c);
    std::size_t out_left = sizeof c;
    decoder.Reset();
    if (decoder.Convert(in, in_left, out, out_left) != static_cast<std::size_t>(-1)) {
      chars[static_cast<std::size_t>(b)] = out_left == 0 ? c : kNoChar;
    } else if (errno == EINVAL) {
      return MultiByte(name, std::move(converter));
    } else {
      chars[static_cast<std::size_t>(b)] = kNoChar;
    }
  }
  return SingleByte(name, chars);
}

}  // namespace recipe
