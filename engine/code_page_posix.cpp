// Code pages on POSIX: the system's is the locale's character set (LC_CTYPE); every named one
// goes through the C library's iconv.

#include "engine/code_page.hpp"

#include <iconv.h>
#include <langinfo.h>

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

class IconvConverter : public MultiByteConverter {
 public:
  explicit IconvConverter(const std::string& name)
      : decoder_(kUtf32, name.c_str()), encoder_(name.c_str(), kUtf32) {}
  bool ok() const { return decoder_.ok() && encoder_.ok(); }

  char32_t* Decode(std::string_view bytes, char32_t* out) const override {
    const std::lock_guard<std::mutex> lock(mutex_);
    decoder_.Reset();
    const char* in = bytes.data();
    std::size_t in_left = bytes.size();
    char* put = reinterpret_cast<char*>(out);
    std::size_t out_left = bytes.size() * sizeof(char32_t);
    while (in_left > 0) {
      if (decoder_.Convert(in, in_left, put, out_left) != static_cast<std::size_t>(-1)) break;
      // An invalid or cut-short sequence: its first byte is kept as it is, then go on.
      const auto byte = static_cast<unsigned char>(*in);
      const char32_t raw = CodePage::kRawByteBase + byte;
      std::memcpy(put, &raw, sizeof raw);
      put += sizeof raw;
      out_left -= sizeof raw;
      ++in;
      --in_left;
      decoder_.Reset();
    }
    return reinterpret_cast<char32_t*>(put);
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
  mutable std::mutex mutex_;
  mutable Iconv decoder_;
  mutable Iconv encoder_;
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
