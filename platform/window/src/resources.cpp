// Module resources: the resource-script parser, the registry of modules by
// instance handle and name, and LoadString.
//
// Parsing is one pass over the lines with a small tokenizer; a module's
// tables are kept as parsed for the life of the process (modules are few and
// small). Instance handles start at 0x400000 and step by 0x10000.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/text.h"
#include "window/resources.h"
#include "window/system.h"

namespace window {
namespace {

// Turns resource-script text into string, dialog and menu tables and hands them out by instance
// handle. RegisterModuleScript runs the Parser and stores the result in the single Registry, from
// which the lookups and LoadStringA read. The mutex guards the handle map; a stored module is
// neither changed nor erased, so readers go on using pointers into it after the lock is released.
// A module must be registered before its handle finds anything.
struct Registry {
  std::mutex mu;
  std::map<UINT_PTR, ModuleResources> modules;
  UINT_PTR next = 0x400000;
};

Registry& R() {
  // Allocated once and not destroyed, so pointers into the tables stay usable even while other
  // statics are torn down at exit.
  static auto* r = new Registry;
  return *r;
}

// Reduces a path to the name modules are compared by: "/opt/libfoo.so" and "C:\x\foo.DLL" both
// become "foo". The size checks keep a name that consists of nothing but the suffix or prefix from
// becoming empty.
std::string BaseName(std::string_view name) {
  auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string n(name);
  if (n.size() > 4 && EqualsNoCase(std::string_view(n).substr(n.size() - 4), ".dll")) n.resize(n.size() - 4);
  if (n.size() > 3 && EqualsNoCase(std::string_view(n).substr(n.size() - 3), ".so")) n.resize(n.size() - 3);
  if (n.size() > 3 && EqualsNoCase(std::string_view(n).substr(0, 3), "lib")) n.erase(0, 3);
  return n;
}

struct Token {
  bool quoted;
  std::string text;
};

// Splits a line into words and quoted texts; false on an unterminated text.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& err) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Starts a comment just where a token could begin; inside a word, as in a#b, it is an ordinary
    // character.
    if (c == '#') break;
    if (c == '"') {
      std::string t;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          switch (e) {
            case 'n': t += '\n'; break;
            case 't': t += '\t'; break;
            case '\\': t += '\\'; break;
            case '"': t += '"'; break;
            // An unknown escape keeps its backslash, so "\q" stays two characters.
            default:
              t += '\\';
              t += e;
              break;
          }
          continue;
        }
        t += d;
      }
      if (!closed) {
        err = "unterminated text";
        return false;
      }
      out.push_back({true, t});
      continue;
    }
    // A quote also ends a word, so 5"Open" gives the word 5 and the text Open without a space
    // between them.
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '"') ++j;
    out.push_back({false, std::string(line.substr(i, j - i))});
    i = j;
  }
  return true;
}

// Takes the whole word or fails, so 12x is refused. Base 0 reads the prefix: 0x10 is 16 and 010 is
// 8. Quoted digits are text, not a number.
bool Number(const Token& t, long long& v) {
  if (t.quoted || t.text.empty()) return false;
  char* end = nullptr;
  v = std::strtoll(t.text.c_str(), &end, 0);
  return end && *end == 0;
}

// A line-by-line state machine: `mode_` decides which statements are valid, and the open dialog or
// menu is moved into `res_` at its END. A Parser is good for one Run followed by one Take, which
// moves the result out.
class Parser {
 public:
  explicit Parser(std::string_view name) { res_.name = std::string(name); }

  bool Run(std::string_view script, std::string* error) {
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos <= script.size()) {
      auto nl = script.find('\n', pos);
      std::string_view line = script.substr(pos, nl == std::string_view::npos ? script.size() - pos : nl - pos);
      ++lineNo;
      std::vector<Token> toks;
      std::string err;
      // Statement reads t[0] unchecked, so blank and comment lines must be stopped here by the
      // empty test.
      if (!Tokenize(line, toks, err) || (!toks.empty() && !Statement(toks, err))) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + err;
        return false;
      }
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
    if (mode_ != Mode::Top) {
      if (error) *error = "line " + std::to_string(lineNo) + ": missing END";
      return false;
    }
    return true;
  }

  ModuleResources Take() { return std::move(res_); }

 private:
  enum class Mode { Top, Dialog, Menu };

  // Reads KEY value pairs after the fixed fields of a DIALOG or CONTROL.
  bool Options(const std::vector<Token>& t, std::size_t from, DWORD* style, DWORD* exStyle, std::string* caption,
               WORD* point, std::string* face, std::string& err) {
    // Each match steps `i` over its values, so the loop always lands on a key. A key without a
    // fitting value falls through to the error. Null pointers switch keys off: a CONTROL passes
    // none for CAPTION and FONT, so both are refused there.
    for (std::size_t i = from; i < t.size(); ++i) {
      const std::string& k = t[i].text;
      long long v = 0;
      if (EqualsNoCase(k, "STYLE") && i + 1 < t.size() && Number(t[i + 1], v)) {
        *style = static_cast<DWORD>(v);
        ++i;
      } else if (EqualsNoCase(k, "EXSTYLE") && i + 1 < t.size() && Number(t[i + 1], v)) {
        *exStyle = static_cast<DWORD>(v);
        ++i;
      } else if (caption && EqualsNoCase(k, "CAPTION") && i + 1 < t.size() && t[i + 1].quoted) {
        *caption = t[++i].text;
      } else if (point && EqualsNoCase(k, "FONT") && i + 2 < t.size() && Number(t[i + 1], v) && t[i + 2].quoted) {
        *point = static_cast<WORD>(v);
        *face = t[i + 2].text;
        i += 2;
      } else {
        err = "unexpected '" + k + "'";
        return false;
      }
    }
    return true;
  }

  bool Statement(const std::vector<Token>& t, std::string& err) {
    const std::string& kw = t[0].text;
    long long n[6] = {};
    // Checks the token count before reading and fills `n` from index 0, wherever in the line the
    // numbers start.
    auto numbers = [&](std::size_t from, std::size_t count) {
      if (t.size() < from + count) return false;
      for (std::size_t i = 0; i < count; ++i)
        if (!Number(t[from + i], n[i])) return false;
      return true;
    };
    if (mode_ == Mode::Top) {
      if (EqualsNoCase(kw, "STRING")) {
        if (t.size() != 3 || !numbers(1, 1) || !t[2].quoted) return Fail(err, "STRING needs an id and a text");
        // A repeated id replaces the earlier text.
        res_.strings[static_cast<UINT>(n[0])] = t[2].text;
        return true;
      }
      if (EqualsNoCase(kw, "DIALOG")) {
        if (!numbers(1, 5)) return Fail(err, "DIALOG needs an id, x, y, cx and cy");
        // Starts from a fresh template, so nothing of the previous dialog carries over into this
        // one.
        dialog_ = DialogTemplate{};
        dialog_.id = static_cast<UINT>(n[0]);
        dialog_.x = static_cast<short>(n[1]);
        dialog_.y = static_cast<short>(n[2]);
        dialog_.cx = static_cast<short>(n[3]);
        dialog_.cy = static_cast<short>(n[4]);
        // Token 0 is the keyword and 1 to 5 are the numbers, so options start at 6.
        if (!Options(t, 6, &dialog_.style, &dialog_.exStyle, &dialog_.caption, &dialog_.pointSize, &dialog_.faceName,
                     err))
          return false;
        mode_ = Mode::Dialog;
        return true;
      }
      if (EqualsNoCase(kw, "MENU")) {
        if (t.size() != 2 || !numbers(1, 1)) return Fail(err, "MENU needs an id");
        menuId_ = static_cast<UINT>(n[0]);
        // Starts with one empty list for the top level. The stack's depth is the nesting depth,
        // and its last list is the one receiving items.
        menuStack_.assign(1, {});
        mode_ = Mode::Menu;
        return true;
      }
      return Fail(err, "unknown statement '" + kw + "'");
    }
    if (mode_ == Mode::Dialog) {
      if (EqualsNoCase(kw, "END")) {
        // The id is read before the move assignment empties `dialog_`. A later dialog with the
        // same id replaces this one.
        res_.dialogs[dialog_.id] = std::move(dialog_);
        mode_ = Mode::Top;
        return true;
      }
      if (!EqualsNoCase(kw, "CONTROL")) return Fail(err, "expected CONTROL or END in a DIALOG");
      // The size check covers the tokens up to index 7, so the reads of t[4] to t[7] below stay in
      // range.
      if (t.size() < 8 || !Number(t[1], n[0]) || !t[2].quoted || !t[3].quoted)
        return Fail(err, "CONTROL needs an id, a class, a text, x, y, cx and cy");
      DialogItemTemplate item;
      item.id = static_cast<WORD>(n[0]);
      item.className = t[2].text;
      item.text = t[3].text;
      long long g[4];
      for (int i = 0; i < 4; ++i)
        if (!Number(t[4 + i], g[i])) return Fail(err, "CONTROL needs numbers for x, y, cx and cy");
      item.x = static_cast<short>(g[0]);
      item.y = static_cast<short>(g[1]);
      item.cx = static_cast<short>(g[2]);
      item.cy = static_cast<short>(g[3]);
      if (!Options(t, 8, &item.style, &item.exStyle, nullptr, nullptr, nullptr, err)) return false;
      dialog_.items.push_back(std::move(item));
      return true;
    }
    // Menu.
    if (EqualsNoCase(kw, "END")) {
      // One list left means this END closes the menu itself; with more, it closes the innermost
      // popup.
      if (menuStack_.size() == 1) {
        res_.menus[menuId_] = std::move(menuStack_.back());
        menuStack_.clear();
        mode_ = Mode::Top;
        return true;
      }
      // The list is moved out before the pop destroys it. The popup it belongs to is the last item
      // one level down, because nothing can be added there while the popup is open. For POPUP
      // "File", ITEM 1 "Open", END the stack goes [File][] to [File][Open] to [File], with Open
      // among File's children.
      auto items = std::move(menuStack_.back());
      menuStack_.pop_back();
      menuStack_.back().back().children = std::move(items);
      return true;
    }
    if (EqualsNoCase(kw, "POPUP")) {
      if (t.size() != 2 || !t[1].quoted) return Fail(err, "POPUP needs a text");
      // Adds the popup to the current list before opening a new one; END relies on this order to
      // find it.
      menuStack_.back().push_back(MenuTemplateItem{MF_POPUP, 0, t[1].text, {}});
      menuStack_.emplace_back();
      return true;
    }
    if (EqualsNoCase(kw, "SEPARATOR")) {
      menuStack_.back().push_back(MenuTemplateItem{MF_SEPARATOR, 0, {}, {}});
      return true;
    }
    if (EqualsNoCase(kw, "ITEM")) {
      if (t.size() < 3 || !Number(t[1], n[0]) || !t[2].quoted) return Fail(err, "ITEM needs an id and a text");
      MenuTemplateItem item{MF_STRING, static_cast<UINT>(n[0]), t[2].text, {}};
      // States may be combined, as each sets its own flag; an unknown one fails the whole script.
      for (std::size_t i = 3; i < t.size(); ++i) {
        if (EqualsNoCase(t[i].text, "CHECKED"))
          item.flags |= MF_CHECKED;
        else if (EqualsNoCase(t[i].text, "GRAYED"))
          item.flags |= MF_GRAYED;
        else if (EqualsNoCase(t[i].text, "DISABLED"))
          item.flags |= MF_DISABLED;
        else
          return Fail(err, "unknown item state '" + t[i].text + "'");
      }
      menuStack_.back().push_back(std::move(item));
      return true;
    }
    return Fail(err, "expected POPUP, ITEM, SEPARATOR or END in a MENU");
  }

  static bool Fail(std::string& err, std::string what) {
    err = std::move(what);
    return false;
  }

  ModuleResources res_;
  Mode mode_ = Mode::Top;
  DialogTemplate dialog_;
  UINT menuId_ = 0;
  std::vector<std::vector<MenuTemplateItem>> menuStack_;
};

}  // namespace

// All or nothing: on an error the tables read so far are dropped and `error`, if given, holds the
// line and the reason.
std::optional<ModuleResources> ParseResourceScript(std::string_view name, std::string_view script, std::string* error) {
  Parser p(name);
  if (!p.Run(script, error)) return std::nullopt;
  return p.Take();
}

// Registering a name again, in whatever spelling BaseName treats as equal, returns the first
// handle and drops the new tables. Replacing them would invalidate pointers that callers hold.
HINSTANCE RegisterModuleResources(ModuleResources resources) {
  std::lock_guard lock(R().mu);
  std::string base = BaseName(resources.name);
  // A module registers once: what callers already hold of it stays valid.
  for (auto& [h, m] : R().modules)
    if (EqualsNoCase(BaseName(m.name), base)) return reinterpret_cast<HINSTANCE>(h);
  UINT_PTR h = R().next;
  // The first module gets 0x400000 and the second 0x410000; handles are not reused.
  R().next += 0x10000;
  R().modules[h] = std::move(resources);
  return reinterpret_cast<HINSTANCE>(h);
}

HINSTANCE RegisterModuleScript(std::string_view name, std::string_view script) {
  std::string err;
  auto res = ParseResourceScript(name, script, &err);
  if (!res) {
    std::fprintf(stderr, "resources of %.*s: %s\n", static_cast<int>(name.size()), name.data(), err.c_str());
    // A script that fails to parse still yields a valid handle, to a module without resources, so
    // later lookups report "not found".
    ModuleResources empty;
    empty.name = std::string(name);
    return RegisterModuleResources(std::move(empty));
  }
  return RegisterModuleResources(std::move(*res));
}

HINSTANCE FindModule(std::string_view name) {
  std::lock_guard lock(R().mu);
  std::string base = BaseName(name);
  for (auto& [h, m] : R().modules)
    if (EqualsNoCase(BaseName(m.name), base)) return reinterpret_cast<HINSTANCE>(h);
  return nullptr;
}

// The pointer may be used after the lock is gone, because inserting into a std::map does not move
// its other entries.
const ModuleResources* ModuleResourcesOf(HINSTANCE instance) {
  std::lock_guard lock(R().mu);
  auto it = R().modules.find(reinterpret_cast<UINT_PTR>(instance));
  return it == R().modules.end() ? nullptr : &it->second;
}

// Gives a copy of the text. Nothing means an unknown module or id, which sets it apart from a
// string that is present but empty.
std::optional<std::string> FindString(HINSTANCE instance, UINT id) {
  const auto* m = ModuleResourcesOf(instance);
  if (!m) return std::nullopt;
  auto it = m->strings.find(id);
  if (it == m->strings.end()) return std::nullopt;
  return it->second;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name) {
  // Dialogs are stored by number, so a name that is a real string pointer cannot match.
  if (!IS_INTRESOURCE(name)) return nullptr;
  const auto* m = ModuleResourcesOf(instance);
  if (!m) return nullptr;
  auto it = m->dialogs.find(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
  return it == m->dialogs.end() ? nullptr : &it->second;
}

bool HasMenu(HINSTANCE instance, UINT id) {
  const auto* m = ModuleResourcesOf(instance);
  return m && m->menus.count(id);
}

}  // namespace window

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Cleared before the lookup, so the caller has a terminated buffer even when the string is
  // missing.
  buffer[0] = 0;
  auto s = window::FindString(instance, id);
  if (!s) {
    window::SetLastError(window::kErrorResourceNameNotFound);
    return 0;
  }
  // One byte is kept for the terminator: "Hello" with size 4 copies "Hel" and returns 3, the
  // length without the terminator.
  int n = std::min<int>(size - 1, static_cast<int>(s->size()));
  std::memcpy(buffer, s->data(), n);
  buffer[n] = 0;
  return n;
}
