// The converter's module in the page's worker: one session that runs inline, its view being the
// page, whose calls travel as messages (posted by worker.js, which the build appends to the
// module's script). The worker hands in each run's files, paths and code page through the exported
// functions below; the run then goes to its end before the worker reads its next message. Text
// crosses as UTF-8, the engine's reserved characters of undecodable bytes shown as U+FFFD; the log
// and the names come with where each line starts, so that the page has nothing to scan.

#include "engine/code_page.hpp"
#include "engine/code_page_web.hpp"
#include "engine/utf8.hpp"
#include "session/conversion_session.hpp"
#include "session/messages.hpp"
#include "ui/form1_layout.hpp"
#include "web/memory_file_system.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recipe::web {
namespace {

// The page's side, in worker.js: each posts one message, or reads what the page handed over.
EM_JS(void, PostEvent, (const char* type, int value, int flag),
      { postMessage({type : UTF8ToString(type), value : value, flag : flag}); });
EM_JS(void, PostLines,
      (const char* type, const char* bytes, std::size_t size, const std::uint32_t* starts,
       std::size_t count),
      { postRecipeLines(UTF8ToString(type), bytes, size, starts, count); });
EM_JS(void, AddLogPiece, (const char* bytes, std::size_t size),
      { addRecipeLogPiece(bytes, size); });
EM_JS(void, PostLog, (), { postRecipeLog(); });
EM_JS(void, PostBox,
      (const char* text, std::size_t text_size, const char* title, std::size_t title_size,
       int severity),
      { postRecipeBox(text, text_size, title, title_size, severity); });
EM_JS(void, PostPiece, (const char* bytes, std::size_t size), { postRecipePiece(bytes, size); });
EM_JS(void, PostComplete, (), { postRecipeComplete(); });
// The bytes read, or -1 when the file cannot be read any more.
EM_JS(double, ReadSlice, (int role, double offset, char* out, std::size_t size),
      { return recipeReadSlice(role, offset, out, size); });
// The log the page handed over with GO!, as UTF-8 from malloc.
EM_JS(char*, LogBytes, (), { return recipeLogBytes(); });

// What the page can show: a character of Unicode that is no surrogate. A reserved character (an
// undecodable byte's) and a surrogate are shown as U+FFFD.
constexpr bool Showable(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// The UTF-8 form of c as the page shows it.
void AppendUtf8(char32_t c, std::string& out) {
  char bytes[4];
  const char32_t shown = Showable(c) ? c : U'\uFFFD';
  out.append(bytes, static_cast<std::size_t>(PutUtf8(shown, bytes) - bytes));
}

std::string Utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      AppendUtf8(c, out);
    }
  }
  return out;
}

std::u32string FromUtf8(std::string_view bytes) { return CodePage::System().Decode(bytes); }

// True when the UTF-8 form holds a character that the page cannot show: an undecodable byte's
// (past U+10FFFF, led by 0xF4 and more) or a surrogate (led by 0xED, then 0xA0 or more).
bool HasUnshowable(std::string_view bytes) {
  const char* const end = bytes.data() + bytes.size();
  for (const int lead : {0xF4, 0xF5, 0xF6, 0xF7, 0xED}) {
    for (const char* p = bytes.data();
         (p = static_cast<const char*>(std::memchr(p, lead, static_cast<std::size_t>(end - p)))) !=
         nullptr;
         ++p) {
      if (lead != 0xED || (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0)) return true;
    }
  }
  return false;
}

// Appends the UTF-8 form as the page shows it: what it cannot show as U+FFFD.
void AppendShowable(std::string_view form, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(form.data());
  for (std::size_t at = 0; at < form.size();) {
    const std::size_t length = std::min(Utf8FormLength(p[at]), form.size() - at);
    const char32_t c = Utf8FormValue(p + at, length);
    if (!Showable(c)) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(form.substr(at, length));
    }
    at += length;
  }
}

class PageView : public SessionView, public DestinationSink {
 public:
  Paths paths;

  Paths PathTexts() const override { return paths; }
  // Taken only when the session asks for it: the pieces this view was last given while the
  // page's log is still what they made, else the text the page handed over with GO!.
  std::u32string LogText() const override {
    if (log_as_set_) {
      std::u32string text;
      for (const std::string& piece : shown_log_) AppendUtf8Forms(piece, text);
      return text;
    }
    char* bytes = LogBytes();
    std::u32string text = FromUtf8(bytes);
    std::free(bytes);
    return text;
  }
  // GO!: whether the page's log is what this view last set (it then sends none).
  void TakeLogState(bool as_set) {
    // The page says so only of a log this view set.
    log_as_set_ = as_set;
    if (!log_as_set_) std::vector<std::string>().swap(shown_log_);
  }
  void SetLogText(std::u32string_view text) override {
    std::string piece;
    for (const char32_t c : text) {
      char bytes[4];
      piece.append(bytes, static_cast<std::size_t>(PutUtf8(c, bytes) - bytes));
    }
    SetLogPieces({std::move(piece)});
  }
  // Each piece goes as it is, unless it holds what the page cannot show; worker.js decodes and
  // joins them, and finds the lines.
  void SetLogPieces(std::vector<std::string> pieces) override {
    std::string showable;
    for (const std::string& piece : pieces) {
      if (!HasUnshowable(piece)) {
        AddLogPiece(piece.data(), piece.size());
        continue;
      }
      showable.clear();
      AppendShowable(piece, showable);
      AddLogPiece(showable.data(), showable.size());
    }
    PostLog();
    shown_log_ = std::move(pieces);
  }
  // The new names, one a line, and where each starts, in messages of up to kNamesAtOnce names,
  // so that the module's memory never holds a second copy of a whole run's names.
  static constexpr std::size_t kNamesAtOnce = 65536;
  void RecipesAdded(const NameList& list, std::size_t from) override {
    for (std::size_t first = from; first < list.Size(); first += kNamesAtOnce) {
      PostNames(list, first, std::min(list.Size(), first + kNamesAtOnce));
    }
  }
  void PostNames(const NameList& list, std::size_t from, std::size_t to) {
    std::string bytes;
    std::vector<std::uint32_t> starts;
    starts.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      starts.push_back(static_cast<std::uint32_t>(bytes.size()));
      const std::string_view name = list.Utf8At(i);
      if (!HasUnshowable(name)) {
        bytes.append(name);
      } else {
        AppendShowable(name, bytes);
      }
      bytes += '\n';
    }
    PostLines("names", bytes.data(), bytes.size(), starts.data(), starts.size());
  }
  void SetRunning(bool running) override { PostEvent("running", running ? 1 : 0, 0); }
  void ShowProgress() override { PostEvent("progress-shown", 0, 0); }
  void SetProgress(int step, bool cancellable) override {
    PostEvent("progress", step, cancellable ? 1 : 0);
  }
  void CloseProgress() override { PostEvent("progress-closed", 0, 0); }
  void ShowMessage(const Message& message) override {
    const std::string text = Utf8(message.text);
    const std::string title = Utf8(message.title);
    PostBox(text.data(), text.size(), title.data(), title.size(),
            static_cast<int>(message.severity));
  }
  void CloseWindow() override {}

  void Begin() override { PostEvent("dest-begin", 0, 0); }
  void Piece(std::string_view bytes) override { PostPiece(bytes.data(), bytes.size()); }
  void Complete() override { PostComplete(); }

 private:
  bool log_as_set_ = false;
  std::vector<std::string> shown_log_;
};

struct Worker {
  Worker() {
    ConversionSession::Settings settings;
    settings.files = &files;
    settings.threads = 1;
    settings.run_inline = true;
    settings.view_keeps_names = true;  // the page keeps them
    session = std::make_unique<ConversionSession>(view, nullptr, settings);
  }
  PageView view;
  MemoryFileSystem files{view};
  std::unique_ptr<ConversionSession> session;
};

Worker& TheWorker() {
  static Worker worker;
  return worker;
}

void AppendJsonString(std::string_view utf8, std::string& json) {
  json += '"';
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      json += "\\u00";
      json += kHex[(c >> 4) & 0xF];
      json += kHex[c & 0xF];
    } else {
      json += c;
    }
  }
  json += '"';
}

void AppendJsonString(std::u32string_view text, std::string& json) {
  AppendJsonString(std::string_view(Utf8(text)), json);
}

const char* KindName(ui::ControlKind kind) {
  switch (kind) {
    case ui::ControlKind::kLabel:
      return "label";
    case ui::ControlKind::kPathBox:
      return "path";
    case ui::ControlKind::kButton:
      return "button";
    case ui::ControlKind::kLog:
      return "log";
    case ui::ControlKind::kList:
      return "list";
  }
  return "label";
}

// The single-byte and UTF-8 pages the page offers; double-byte ones come with their tables.
constexpr const char* kOfferedPages[] = {
    "UTF-8",      "ISO-8859-1",  "ISO-8859-2", "ISO-8859-5", "ISO-8859-7",
    "ISO-8859-9", "ISO-8859-15", "CP1250",     "CP1251",     "CP1252",
    "CP1253",     "CP1254",      "CP1256",     "CP1257",     "KOI8-R",
    "KOI8-U",     "CP437",       "CP850",      "CP866",      "ANSI_X3.4-1968"};

// The form, its texts and the code pages, as JSON for the page to build itself from.
std::string FormJson() {
  std::string json = "{\"caption\":";
  AppendJsonString(ui::kForm1Caption, json);
  json += ",\"width\":" + std::to_string(ui::kForm1Width) +
          ",\"height\":" + std::to_string(ui::kForm1Height) +
          ",\"twipsPerPixel\":" + std::to_string(ui::kTwipsPerPixelAt96Dpi) + ",\"progressText\":";
  AppendJsonString(ui::kProgressText, json);
  json += ",\"cancelText\":";
  AppendJsonString(ui::kCancelText, json);
  json += ",\"productTitle\":";
  AppendJsonString(kProductTitle, json);
  json += ",\"browse\":{\"CMDBrowseData\":";
  AppendJsonString(ui::kBrowseItems.title, json);
  json += ",\"CMDBrowseC2\":";
  AppendJsonString(ui::kBrowseSource.title, json);
  json += ",\"CMDBrowseC1\":";
  AppendJsonString(ui::kBrowseDest.title, json);
  json += "},\"controls\":[";
  bool first = true;
  for (const ui::ControlLayout& control : ui::kForm1Controls) {
    if (!first) json += ',';
    first = false;
    json += "{\"name\":";
    AppendJsonString(control.name, json);
    json += ",\"kind\":\"" + std::string(KindName(control.kind)) + "\",\"text\":";
    AppendJsonString(control.text, json);
    json += ",\"left\":" + std::to_string(control.left) +
            ",\"top\":" + std::to_string(control.top) +
            ",\"width\":" + std::to_string(control.width) +
            ",\"height\":" + std::to_string(control.height) +
            ",\"tabIndex\":" + std::to_string(control.tab_index) + ",\"accessibleName\":";
    AppendJsonString(control.accessible_name, json);
    json += ",\"labelFor\":";
    AppendJsonString(control.label_for, json);
    json += '}';
  }
  json += "],\"codePages\":[";
  first = true;
  for (const char* name : kOfferedPages) {
    if (!CodePage::Named(name)) continue;
    if (!first) json += ',';
    first = false;
    AppendJsonString(std::string_view(name), json);
  }
  json += "]}";
  return json;
}

}  // namespace
}  // namespace recipe::web

using recipe::web::TheWorker;

extern "C" {

// The form's description, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* RecipeForm() {
  static std::string json;
  json = recipe::web::FormJson();
  return json.c_str();
}

// The picked file of a role for the next run (0 the item data file, 1 the source), read from the
// worker's File a block at a time; a negative size for no file.
EMSCRIPTEN_KEEPALIVE void RecipeSetInput(int role, const char* name, double size) {
  if (size < 0) return;
  TheWorker().files.SetInput(
      static_cast<recipe::web::MemoryFileSystem::Role>(role), recipe::web::FromUtf8(name),
      static_cast<std::int64_t>(size),
      [role](std::int64_t offset, char* out, std::size_t wanted, std::size_t& got) {
        const double read = recipe::web::ReadSlice(role, static_cast<double>(offset), out, wanted);
        if (read < 0) return recipe::SystemError{EIO};
        got = static_cast<std::size_t>(read);
        return recipe::SystemError{0};
      });
}

// A double-byte code page's table of kDoubleByteTableSize entries; 1 when the page can be used.
EMSCRIPTEN_KEEPALIVE int RecipeAddTable(const char* name, const std::uint32_t* table) {
  if (!recipe::AddDoubleByteTable(
          name, std::vector<std::uint32_t>(table, table + recipe::kDoubleByteTableSize))) {
    return 0;
  }
  return recipe::CodePage::Named(name) ? 1 : 0;
}

// Takes over the count of the names an earlier worker listed (the page keeps the names), before
// the first run.
EMSCRIPTEN_KEEPALIVE void RecipeRestoreCount(double count) {
  TheWorker().session->TakeOverCount(static_cast<std::size_t>(count));
}

// GO!: one run of the paths in the code page (the page holds the log, unless log_as_set says that
// it is still the one the last run set); returns once the run has ended (0), or at once when the
// code page is not known (1).
EMSCRIPTEN_KEEPALIVE int RecipeGo(const char* items, const char* source, const char* dest,
                                  const char* code_page, int log_as_set) {
  auto& worker = TheWorker();
  worker.view.TakeLogState(log_as_set != 0);
  const std::optional<recipe::CodePage> page = recipe::CodePage::Named(code_page);
  if (!page) {
    worker.files.ClearInputs();
    return 1;
  }
  worker.view.paths = {recipe::web::FromUtf8(items), recipe::web::FromUtf8(source),
                       recipe::web::FromUtf8(dest)};
  worker.session->SetCodePage(*page);
  worker.session->Go();
  worker.files.ClearInputs();
  return 0;
}

}  // extern "C"
