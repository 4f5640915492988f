// Prints, as JSON, what the class descriptions say about the types of the
// module's names: for each module its classes (constructor signature, members
// with their types, whether each property can be set) and its other names.
// tools/render_stubs.py renders the stubs from it and the module itself.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "hmi/mod.hpp"
#include "hspo/mod.hpp"
#include "lib.hpp"
#include "py/args.hpp"
#include "py/convert.hpp"
#include "rmi/mod.hpp"
#include "stmo/mod.hpp"

namespace kestrune::py {
namespace {

// A null string comes out as an empty JSON string, so callers that want null or no key at all must
// test first.
std::string quoted(const char* s) {
  std::string out;
  append_quoted(out, s ? s : "", kJsonQuote);
  return out;
}

// Where each class lives, as "module.Class" ("Class" at the top level).
std::map<const ClassSpec*, std::string> g_paths;
// Where the objects of a class come from, for those that have it.
std::map<const ClassSpec*, const char*> g_origins;

// Builds the text from the outside in by recursion: an optional list of a class at hmi.Name gives
// "list[~hmi.Name] | None".
std::string type_text(const Type& t) {
  switch (t.kind) {
    case Type::Kind::Text:
      return t.text;
    case Type::Kind::Class: {
      const ClassSpec& s = t.cls();
      // The lookup is by the description's address, and the leading "~" tells a class path from
      // literal type text. The result depends on what g_paths holds at the time of the call.
      auto it = g_paths.find(&s);
      // A class the module does not name (a variant's payload, say).
      return it != g_paths.end() ? "~" + it->second : std::string("object");
    }
    case Type::Kind::Optional:
      return type_text(*t.arg) + " | None";
    case Type::Kind::List:
      return "list[" + type_text(*t.arg) + "]";
    case Type::Kind::ClassOf:
      return "type[" + type_text(*t.arg) + "]";
    case Type::Kind::Sequence:
      return "Sequence[" + type_text(*t.arg) + "]";
  }
  return "?";
}

// What a parameter or a setter of type `t` takes.
std::string taken_text(const Type& t) {
  // An explicit taken type wins over everything else. Otherwise only Optional is looked through,
  // so a taken type inside a list or sequence has no effect here.
  if (t.taken) return type_text(*t.taken);
  if (t.kind == Type::Kind::Optional) return taken_text(*t.arg) + " | None";
  return type_text(t);
}

// The notes and Raises lines that the parameters of `sig` give their callable
// (an optional parameter's as its type's), each once, in order.
void add_once(std::vector<const char*>& out, const char* text) {
  // Duplicates are found by content, since equal texts may sit at different addresses. Only the
  // pointer is stored, so the text must outlive the vector.
  if (!text) return;
  for (const char* t : out) {
    if (std::string_view(t) == text) return;
  }
  out.push_back(text);
}
void param_texts(const Signature* sig, std::vector<const char*>& notes, std::vector<const char*>& raises) {
  if (!sig || !sig->types) return;
  for (int i = 0; i < sig->count; ++i) {
    // Walks down through nested Optionals, collecting at each level, and stops at the first other
    // kind. A parameter with a null type is skipped.
    for (const Type* t = sig->types[i]; t; t = t->kind == Type::Kind::Optional ? t->arg : nullptr) {
      add_once(notes, t->note);
      add_once(raises, t->raises);
    }
  }
}

std::string texts_json(const std::vector<const char*>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + quoted(texts[i]);
  return out + "]";
}

std::string signature_json(const Signature& sig) {
  std::string out = "[";
  for (int i = 0; i < sig.count; ++i) {
    if (i) out += ", ";
    out += "{\"name\": " + quoted(sig.names[i]);
    // A parameter without a type gets a bare JSON null, not a quoted word.
    out += ", \"type\": " + (sig.types && sig.types[i] ? quoted(taken_text(*sig.types[i]).c_str()) : "null");
    // The defaults array starts at the first optional parameter: with 4 parameters and 2 required,
    // parameter 2 uses defaults[0] and parameter 3 uses defaults[1].
    if (i >= sig.required && sig.defaults) out += ", \"default\": " + quoted(sig.defaults[i - sig.required]);
    if (i < sig.positional_only) out += ", \"positional_only\": true";
    // Positional-only parameters are counted from the front and keyword-only ones from the back,
    // so with 4 parameters and 1 keyword-only, just index 3 is marked.
    if (i >= sig.count - sig.keyword_only) out += ", \"keyword_only\": true";
    out += "}";
  }
  return out + "]";
}

const char* kind_name(Member::Kind k) {
  switch (k) {
    case Member::Kind::Method: return "method";
    case Member::Kind::Static: return "static";
    case Member::Kind::Function: return "function";
    case Member::Kind::Property: return "property";
    case Member::Kind::Attribute: return "attribute";
    case Member::Kind::Nested: return "nested";
    case Member::Kind::Alias: return "alias";
  }
  return "?";
}

// Declared ahead because classes and members recurse into each other through nested classes.
std::string class_json(const ClassSpec& s, const std::string& path);

std::string member_json(const Member& m, const std::string& owner) {
  std::string out = "{\"kind\": " + std::string(quoted(kind_name(m.kind))) + ", \"name\": " + quoted(m.name);
  // A nested class is written whole under its owner's path and returns early, so none of the keys
  // below appear for it.
  if (m.kind == Member::Kind::Nested) {
    return out + ", \"class\": " + class_json(m.type->cls(), owner + "." + m.name) + "}";
  }
  out += ", \"type\": " + quoted(type_text(*m.type).c_str());
  // Written only when the setter takes something other than what the getter gives; without the key
  // the two are the same.
  if (m.kind == Member::Kind::Property && taken_text(*m.type) != type_text(*m.type))
    out += ", \"set_type\": " + quoted(taken_text(*m.type).c_str());
  if (m.sig) out += ", \"params\": " + signature_json(*m.sig);
  if (m.doc) out += ", \"doc\": " + quoted(m.doc);
  if (m.key) out += ", \"key\": " + quoted(m.key);
  if (m.flag) out += ", \"flag\": true";
  std::vector<const char*> notes;
  std::vector<const char*> raises;
  // The member's own entries go in first, so they lead the list and a parameter's repeat of one is
  // dropped.
  for (const char* r : m.raises) add_once(raises, r);
  param_texts(m.sig, notes, raises);
  if (!notes.empty()) out += ", \"notes\": " + texts_json(notes);
  if (!raises.empty()) out += ", \"raises\": " + texts_json(raises);
  return out + "}";
}

std::string class_json(const ClassSpec& s, const std::string& path) {
  // Set before the members are written, so they can name their own class. For a nested class this
  // is where its path is first recorded, so type texts built earlier do not have it.
  g_paths[&s] = path;
  std::string out = "{\"name\": " + quoted(s.name);
  out += ", \"init\": " + (s.signature ? signature_json(*s.signature) : std::string("null"));
  std::vector<const char*> init_notes;
  std::vector<const char*> init_raises;
  param_texts(s.signature, init_notes, init_raises);
  if (!init_notes.empty()) out += ", \"init_notes\": " + texts_json(init_notes);
  if (!init_raises.empty()) out += ", \"init_raises\": " + texts_json(init_raises);
  out += ", \"type_params\": " + (s.type_params ? quoted(s.type_params) : std::string("null"));
  if (s.summary) out += ", \"summary\": " + quoted(s.summary);
  if (auto it = g_origins.find(&s); it != g_origins.end()) out += ", \"origin\": " + quoted(it->second);
  out += ", \"writable\": [";
  bool first = true;
  // The table ends at an entry with a null name, and a class may have no table at all.
  for (const PyGetSetDef* g = s.getset; g && g->name; ++g) {
    // A setter equal to set_read_only counts as no setter, so its property is left out of the
    // writable list.
    if (!g->set || g->set == &set_read_only) continue;
    out += (first ? "" : ", ") + quoted(g->name);
    first = false;
  }
  out += "], \"members\": [";
  first = true;
  for (const Member& m : s.typing) {
    out += (first ? "" : ", ") + member_json(m, path);
    first = false;
  }
  return out + "]}";
}

void print_module(const char* name, const ModuleTyping& t, bool last) {
  std::string out = "  " + std::string(quoted(name)) + ": {\"classes\": [";
  for (std::size_t i = 0; i < t.classes.size(); ++i) {
    const ClassSpec& s = t.classes[i]();
    // The maps are keyed by address, so a class function must return the same object on each call.
    // The dot is added only for a named module, giving "hmi.Name" but plain "Name" at the top
    // level.
    out += (i ? ", " : "") + class_json(s, std::string(*name ? name : "") + (*name ? "." : "") + s.name);
  }
  out += "], \"names\": [";
  for (std::size_t i = 0; i < t.names.size(); ++i) out += (i ? ", " : "") + member_json(t.names[i], name);
  out += "]}";
  // JSON allows no comma after the last entry, so the caller has to say which module is last.
  std::printf("%s%s\n", out.c_str(), last ? "" : ",");
}

}  // namespace
}  // namespace kestrune::py

int main() {
  using namespace kestrune;
  // The output follows this order, and the empty name stands for the top level.
  const std::pair<const char*, py::ModuleTyping> modules[] = {
      {"", module_typing()}, {"hmi", hmi::typing()}, {"stmo", stmo::typing()},
      {"hspo", hspo::typing()}, {"rmi", rmi::typing()},
  };
  // Every class's place first, so a type names a class of any module by it.
  for (const auto& [name, t] : modules) {
    for (py::SpecFn f : t.classes) {
      const py::ClassSpec& s = f();
      py::g_paths[&s] = std::string(*name ? name : "") + (*name ? "." : "") + s.name;
    }
    // Origins must also be in place before printing, because class_json looks them up as it writes
    // each class.
    for (const py::Origin& o : t.origins) py::g_origins[&o.cls()] = o.text;
  }
  std::printf("{\n");
  for (std::size_t i = 0; i < std::size(modules); ++i)
    py::print_module(modules[i].first, modules[i].second, i + 1 == std::size(modules));
  std::printf("}\n");
  return 0;
}
