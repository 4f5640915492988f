"""Renders the package's typed stubs from the module and its class descriptions.

The types come from the class descriptions (printed by the stub_types tool:
a Python type per converter, the types beside each signature and field
table); names, order, docs, signatures, bases and finality come from the
module itself. So the stubs follow both, and say nothing that is written
only here. --check compares the rendering with the stubs checked in.
"""

from __future__ import annotations

import argparse
import builtins
import difflib
import inspect
import json
import keyword
import re
import subprocess
import sys
import types
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PACKAGE = ROOT / "python" / "kestrune"
SUBMODULES = ("hmi", "stmo", "hspo", "rmi")
CORE = "kestrune._kestrune_core"

HEADER = "# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.\n"

# What RmiDriver.send reads of a packet: its send form and the class of its answer.
REQUEST_PROTOCOL = '''\
class _Request(Protocol[_R_co]):
    """What send takes: a request that gives its packet and the class of its response."""
    def into_send_packet(self) -> SendPacket:
        """The request in its SendPacket envelope."""
    @staticmethod
    def counterpart_typeinfo() -> type[_R_co]:
        """The class of the request's response."""
'''

TYPING_NAMES = {"Any", "Sequence", "Iterable", "Mapping", "Protocol", "Self", "Literal", "ClassVar", "Never"}
# The standard library's modules a type may name a class of ("types.TracebackType").
STDLIB_MODULES = {"ipaddress", "types"}
# A type variable: an underscore, a capital and an optional variance ("_T", "_R_co").
TYPE_VAR = re.compile(r"\b_[A-Z](_co|_contra)?\b")
IDENT = re.compile(r"~[\w.]+|[A-Za-z_][\w.]*")
# A class whose objects only the module makes: calling it raises TypeError.
DISALLOW_INSTANTIATION = 1 << 7
# A class whose attributes Python cannot set or delete.
IMMUTABLETYPE = 1 << 8
# A member an origin names, "`RmiDriver.send`".
CITED = re.compile(r"`([A-Z]\w*)\.(\w+)")
SIMPLE_DEFAULT = re.compile(r"-?\d+(\.\d+)?(e-?\d+)?|None|True|False|\.\.\.|'[^']*'|\"[^\"]*\"")


class Failure(Exception):
    pass


class Renderer:
    def __init__(self, typing: dict, core: types.ModuleType):
        self.typing = typing
        self.core = core
        self.untyped: list[str] = []
        self.undocumented: list[str] = []
        # Bare class name -> the modules defining it ("" for the top level).
        self.homes: dict[str, list[str]] = {}
        for mod, name in self.all_classes():
            self.homes.setdefault(name, []).append(mod)
        # Module -> its stub's own type aliases, which no other module names.
        self.aliases = {mod: {n["name"] for n in info["names"] if n["kind"] == "alias"} for mod, info in typing.items()}

    def module(self, mod: str) -> types.ModuleType:
        return getattr(self.core, mod) if mod else self.core

    def all_classes(self):
        for mod in ("",) + SUBMODULES:
            m = self.module(mod)
            for name in m.__all__:
                if isinstance(getattr(m, name), type):
                    yield mod, name

    # ------------------------------------------------------------ types

    def resolve(self, text: str, here: str, imports: dict[str, set[str]]) -> str:
        def one(match: re.Match) -> str:
            tok = match.group(0)
            if tok.startswith("~"):
                path = tok[1:].split(".")
                if path[0] in SUBMODULES:
                    mod, rest = path[0], path[1:]
                else:
                    mod, rest = "", path
                if mod != here:
                    imports.setdefault(mod, set()).add(rest[0])
                return ".".join(rest)
            if "." in tok:
                if tok.split(".")[0] not in STDLIB_MODULES:
                    raise Failure(f"type {text!r}: {tok!r} is of no module the stubs import")
                imports.setdefault("import", set()).add(tok.split(".")[0])
                return tok
            if tok in TYPING_NAMES:
                imports.setdefault("typing", set()).add(tok)
                return tok
            if TYPE_VAR.fullmatch(tok) or tok == "_Request" or hasattr(builtins, tok):
                return tok
            if tok in self.aliases.get(here, ()):
                return tok
            homes = self.homes.get(tok, [])
            if here in homes:
                return tok
            if len(homes) == 1:
                imports.setdefault(homes[0], set()).add(tok)
                return tok
            raise Failure(f"type {text!r} in {here or 'the top level'}: no single class {tok!r}")

        return IDENT.sub(one, text)

    # ------------------------------------------------------------ docs

    @staticmethod
    def doc_lines(doc: str | None, indent: str) -> list[str]:
        doc = (doc or "").strip()
        if not doc:
            raise Failure("empty docstring")
        doc = doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
        if doc.endswith('"'):
            doc = doc[:-1] + '\\"'  # else it would run into the closing quotes
        lines = doc.splitlines()
        if len(lines) == 1:
            return [f'{indent}"""{lines[0]}"""']
        out = [f'{indent}"""{lines[0]}']
        out += [f"{indent}{line}".rstrip() for line in lines[1:]]
        out.append(f'{indent}"""')
        return out

    @staticmethod
    def own_doc(obj) -> str | None:
        if isinstance(obj, types.WrapperDescriptorType):
            return None  # a slot's wrapper, whose doc is Python's own ("int(self)")
        doc = getattr(obj, "__doc__", None)
        return doc if isinstance(doc, str) and doc.strip() else None

    def missing_doc(self, where: str) -> str:
        self.undocumented.append(where)
        return "?"

    def class_summary(self, cls: type, info: dict, outer: type | None, where: str) -> str:
        """The line of a class the module gives no doc: its description's, else what its kind says."""
        if info.get("summary"):
            return info["summary"]
        members = {m["name"]: m for m in info["members"]}
        name = cls.__name__
        counterpart = self.plain(members.get("counterpart_typeinfo", {}).get("type", ""))[5:-1]
        wire = "FRC_" + name[3:].removesuffix("Response")
        if "into_send_packet" in members:
            family = next((f for f in ("Command", "Instruction", "Communication")
                           if isinstance(getattr(self.core.rmi, f).__dict__.get(name), type)), "packet")
            return f"The RMI {family.lower()} {wire}; the controller answers it with {counterpart}."
        if "into_response_packet" in members:
            return f"The controller's answer to {counterpart} ({wire})."
        if outer is not None:
            held = self.plain(members.get("_0", {}).get("type", ""))
            return f"The {name} variant of {outer.__name__}; `_0` holds its {held}."
        nested = [m["name"] for m in info["members"] if m["kind"] == "nested"]
        if nested:
            return f"One of the {name} variants {', '.join(nested)}, each holding its value as `_0`."
        attrs = self.members_of(info)
        if attrs and all(self.plain(members[a]["type"]) == name for a in attrs):
            return f"The {name} enumeration: {', '.join(attrs)}."
        return self.missing_doc(where)

    def origin(self, cls: type, info: dict, where: str) -> str | None:
        """Where the objects of a class that Python cannot construct come from: its module's word,
        else what its kind says; None for a class Python constructs."""
        if not cls.__flags__ & DISALLOW_INSTANTIATION:
            if info.get("origin"):
                raise Failure(f"{where}: an origin, but Python constructs it")
            return None
        members = {m["name"]: m for m in info["members"]}
        attrs = self.members_of(info)
        nested = [m["name"] for m in info["members"] if m["kind"] == "nested"]
        if info.get("origin"):
            text = info["origin"]
        elif attrs and all(self.plain(members[a]["type"]) == cls.__name__ for a in attrs):
            text = "its members, the class attributes, are its only objects."
        elif nested:
            text = f"its variant classes make its objects (`{cls.__name__}.{nested[0]}(...)`, and the like)."
        elif "into_response_packet" in members:
            request = self.plain(members["counterpart_typeinfo"]["type"])[5:-1]
            text = f"`RmiDriver.send({request}(...))` gives a handle whose `wait()` returns it."
        else:
            raise Failure(f"{where}: Python cannot construct it, and its module's typing says not where its "
                          "objects come from")
        for owner, name in CITED.findall(text):
            homes = self.homes.get(owner, [])
            if len(homes) != 1 or not hasattr(getattr(self.module(homes[0]), owner), name):
                raise Failure(f"{where}: its origin names {owner}.{name}, which the module has not")
        return "Python cannot construct it: " + text

    @staticmethod
    def members_of(info: dict) -> list[str]:
        """The class attributes of a class but Python's own (a `__hash__` of None)."""
        return [m["name"] for m in info["members"] if m["kind"] == "attribute" and not m["name"].startswith("__")]

    @staticmethod
    def plain(t: str) -> str:
        return re.sub(r"~(?:[\w]+\.)*(\w+)", r"\1", t)

    def property_summary(self, cls: type, info: dict, member: dict, where: str) -> str:
        """The line of a property the module gives no doc: its description's, else its wire key's."""
        if member.get("doc"):
            return member["doc"]
        if member["name"] == "_0":
            return "The value this variant holds."
        key = member.get("key")
        if key is None:
            return self.missing_doc(where)
        names = {m["name"] for m in info["members"]}
        owner = "request" if "into_send_packet" in names else "response" if "into_response_packet" in names else \
            f"{cls.__name__} record"
        if key == "":
            return f"A record whose keys stand in the {owner}'s own JSON object; None leaves them out."
        if member.get("flag"):
            return f'The "{key}" of the {owner}: True sends it as "ON", False leaves it out.'
        if member["type"].endswith("| None"):
            return f'The "{key}" of the {owner}; None ' + (
                "leaves it out." if owner != "response" else "where the controller sent none.")
        return f'The "{key}" of the {owner}.'

    # ------------------------------------------------------------ callables

    def params(self, obj, typed: list | None, where: str, here: str, imports, first: str | None) -> str:
        try:
            sig = inspect.signature(obj)
        except (TypeError, ValueError):
            sig = None
        runtime = list(sig.parameters.values()) if sig else []
        if runtime and runtime[0].name in ("self", "cls", "type", "$self") and first:
            runtime = runtime[1:]
        if typed is None:
            typed = []
        if any(p.kind in (p.VAR_POSITIONAL, p.VAR_KEYWORD) for p in runtime):
            if not typed:
                self.untyped.append(where)   # the rendering fails on it
                return ""
            runtime = []  # a form of a callable that parses its own arguments: the types give its signature
        elif sig is not None and [p.name for p in runtime] != [p["name"] for p in typed]:
            raise Failure(f"{where}: the module takes {[p.name for p in runtime]}, the types name "
                          f"{[p['name'] for p in typed]}")
        for p, t in zip(runtime, typed):
            if (p.kind == p.POSITIONAL_ONLY) != bool(t.get("positional_only")):
                raise Failure(f"{where}({p.name}): positional-only in one of the module and its types only")
        out = [first] if first else []
        for i, p in enumerate(typed):
            if p.get("keyword_only") and (i == 0 or not typed[i - 1].get("keyword_only")):
                out.append("*")
            text = p["name"]
            if p.get("type"):
                text += ": " + self.resolve(p["type"], here, imports)
            else:
                self.untyped.append(f"{where}({p['name']})")
            if "default" in p:
                d = p["default"]
                text += (" = " if p.get("type") else "=") + (d if SIMPLE_DEFAULT.fullmatch(d) else "...")
            out.append(text)
            if p.get("positional_only") and (i + 1 == len(typed) or not typed[i + 1].get("positional_only")):
                out.append("/")
        return ", ".join(out)

    def with_raises(self, doc: str, raises: list[str], where: str, notes: list[str] = ()) -> str:
        """The doc with the notes its parameters' types give it, then a Raises section of the Python
        classes the call raises, in place of an Errors section that names the driver's own error kinds."""
        lines = [line for piece in raises for line in piece.splitlines()]
        body, errors, rest = doc.partition("\n# Errors\n")
        if errors:
            if not lines:
                raise Failure(f"{where}: its doc's Errors section names no Python class; its types say what it "
                              "raises")
            if "\n# " in rest:
                raise Failure(f"{where}: a section after its doc's Errors section")
            doc = body
        for line in lines:
            name = line.split(":", 1)[0]
            cls = getattr(builtins, name, None) or self.exception_of(name)
            if not (isinstance(cls, type) and issubclass(cls, BaseException)) or ": " not in line:
                raise Failure(f"{where}: raises {line!r}, which does not start with a class of Python's own "
                              "or the module's")
        if notes:
            doc = doc.rstrip() + "\n\n" + " ".join(notes)
        if not lines:
            return doc
        return doc.rstrip() + "\n\nRaises:\n" + "\n".join("    " + line for line in lines)

    def exception_of(self, name: str) -> type | None:
        """The module's own exception class of that name, at its top level."""
        cls = getattr(self.core, name, None) if name in self.core.__all__ else None
        return cls if isinstance(cls, type) and issubclass(cls, BaseException) else None

    @staticmethod
    def union(infos: list[dict], key: str) -> list[str]:
        """The texts under `key` of every form of a callable, each once, in order."""
        return list(dict.fromkeys(text for info in infos for text in info.get(key, [])))

    def callable_lines(self, kind: str, name: str, obj, infos: list[dict], cls: type | None, here: str,
                       imports, indent: str) -> list[str]:
        owner = cls.__name__ if cls else ""
        where = f"{owner}.{name}" if owner else name
        lines = []
        doc = self.own_doc(obj) or next((i["doc"] for i in infos if i.get("doc")), None) or self.missing_doc(where)
        doc = self.with_raises(doc, self.union(infos, "raises"), where, self.union(infos, "notes"))
        for info in infos:
            if len(infos) > 1:
                imports.setdefault("typing", set()).add("overload")
                lines.append(f"{indent}@overload")
            if kind == "static":
                lines.append(f"{indent}@staticmethod")
            first = "self" if kind == "method" else None
            params = self.params(obj, info.get("params"), where, here, imports, first)
            returns = self.resolve(info["type"], here, imports)
            lines.append(f"{indent}def {name}({params}) -> {returns}:")
            lines += self.doc_lines(doc, indent + "    ")
        return lines

    # ------------------------------------------------------------ classes

    def class_lines(self, cls: type, info: dict, here: str, imports, indent: str = "",
                    outer: type | None = None) -> list[str]:
        name = cls.__name__
        where = name if outer is None else f"{outer.__name__}.{name}"
        params = info.get("type_params")
        if ("__class_getitem__" in cls.__dict__) != bool(params):
            # A generic class that Python cannot subscript fails where an annotation names it.
            raise Failure(f"{where}: " + ("subscriptable, but its types give it no type parameters" if params is None
                                          else "its types give it type parameters, but it is not subscriptable"))
        bases = []
        if cls.__base__ is not object:
            bases.append(cls.__base__.__name__)
        if params:
            imports.setdefault("typing", set()).add("Generic")
            bases.append(f"Generic[{params}]")
        members = {m["name"]: m for m in info["members"]}
        if "into_send_packet" in members and "counterpart_typeinfo" in members:
            # Named as what send takes, so that tools which solve no protocol still pair it with its response.
            bases.append(f"_Request[{self.resolve(members['counterpart_typeinfo']['type'], here, imports)[5:-1]}]")
        lines = []
        if not cls.__flags__ & (1 << 10):  # Py_TPFLAGS_BASETYPE
            imports.setdefault("typing", set()).add("final")
            lines.append(f"{indent}@final")
        else:
            # Its layout is its own: no class derives from it and another such class.
            imports.setdefault("typing_extensions", set()).add("disjoint_base")
            lines.append(f"{indent}@disjoint_base")
        lines.append(f"{indent}class {name}{'(' + ', '.join(bases) + ')' if bases else ''}:")
        inner = indent + "    "
        doc = self.own_doc(cls) or self.class_summary(cls, info, outer, where)
        origin = self.origin(cls, info, where)
        # What its constructor raises, as a call of the class shows the class's doc.
        doc = self.with_raises(doc, info.get("init_raises", []), f"{where}()", info.get("init_notes", []))
        lines += self.doc_lines(doc.rstrip() + "\n\n" + origin if origin else doc, inner)
        by_name: dict[str, list[dict]] = {}
        for m in info["members"]:
            by_name.setdefault(m["name"], []).append(m)
        if info["init"] is not None:
            params = self.params(cls, info["init"], f"{where}()", here, imports, "cls")
            lines.append(f"{inner}def __new__({params}) -> Self: ...")
            imports.setdefault("typing", set()).add("Self")
        if "__class_getitem__" in cls.__dict__:
            imports.setdefault("typing", set()).add("Any")
            imports.setdefault("import", set()).add("types")
            lines.append(f"{inner}def __class_getitem__(cls, key: Any) -> types.GenericAlias:")
            lines.append(f'{inner}    """The class subscripted, as annotations write it."""')
        if "__match_args__" in cls.__dict__ and "_0" not in by_name:
            names = [f'"{n}"' for n in cls.__dict__["__match_args__"]]
            lines.append(f"{inner}__match_args__ = ({', '.join(names)}{',' if len(names) == 1 else ''})")
        if "_0" in by_name:
            lines.append(f'{inner}__match_args__ = ("_0",)')
            held = self.resolve(by_name["_0"][0]["type"], here, imports)
            lines.append(f"{inner}def __len__(self) -> int: ...")
            lines.append(f"{inner}def __getitem__(self, idx: int, /) -> {held}: ...")
        seen = set()
        for key, value in cls.__dict__.items():
            if key.startswith("_") and key not in by_name:
                continue  # Python's own, or one the stubs have no use for; typed ones (__int__, _0) are shown
            seen.add(key)
            if keyword.iskeyword(key):
                continue  # a member named None: Python's grammar has no place for it in a stub
            infos = by_name.get(key)
            if not infos:
                self.untyped.append(f"{where}.{key}")   # the rendering fails on it
                continue
            kind = infos[0]["kind"]
            if kind in ("method", "static"):
                lines += self.callable_lines(kind, key, getattr(cls, key), infos, cls, here, imports, inner)
            elif kind == "property":
                t = self.resolve(infos[0]["type"], here, imports)
                lines.append(f"{inner}@property")
                lines.append(f"{inner}def {key}(self) -> {t}:")
                writable = key in info["writable"]
                lines += self.doc_lines(self.own_doc(value) or
                                        self.property_summary(cls, info, infos[0], f"{where}.{key}"), inner + "    ")
                if writable:
                    # What the setter takes, where it takes more than the getter gives (any sequence for a list).
                    taken = self.resolve(infos[0].get("set_type", infos[0]["type"]), here, imports)
                    lines.append(f"{inner}@{key}.setter")
                    lines.append(f"{inner}def {key}(self, value: {taken}, /) -> None: ...")
            elif kind == "attribute":
                t = self.resolve(infos[0]["type"], here, imports)
                if key == "__hash__":
                    if value is not None or t != "None":
                        raise Failure(f"{where}.__hash__: typed or set other than None")
                    # Python's mark of a class without a hash, in the form the checkers read; mypy takes it for
                    # an override of object's __hash__ that does not fit.
                    imports.setdefault("typing", set()).add("ClassVar")
                    lines.append(f"{inner}__hash__: ClassVar[None]  # type: ignore[assignment]")
                elif cls.__flags__ & IMMUTABLETYPE:
                    # Python refuses to rebind or delete it: an enumeration's member stays what it is.
                    imports.setdefault("typing", set()).add("Final")
                    lines.append(f"{inner}{key}: Final[{t}]")
                else:
                    imports.setdefault("typing", set()).add("ClassVar")
                    lines.append(f"{inner}{key}: ClassVar[{t}]")
            elif kind == "nested":
                lines += self.class_lines(value, infos[0]["class"], here, imports, inner, cls)
        for key in by_name:
            if key not in seen and key != "_0":
                raise Failure(f"{where}.{key}: typed, but the class has no such member")
        return lines

    def exception_lines(self, cls: type, here: str) -> list[str]:
        """An exception class of the module: its base and doc, all it has of its own."""
        base = cls.__base__
        if base.__module__ != "builtins" or base.__dict__ is cls.__dict__:
            raise Failure(f"{cls.__name__}: an exception that derives from no class of Python's own")
        own = [k for k in cls.__dict__ if k not in ("__module__", "__doc__", "__weakref__", "__dict__")]
        if own:
            raise Failure(f"{cls.__name__}: members of its own, {own}, which the stubs do not type")
        doc = self.own_doc(cls) or self.missing_doc(f"{here}.{cls.__name__}")
        return [f"class {cls.__name__}({base.__name__}):"] + self.doc_lines(doc, "    ")

    # ------------------------------------------------------------ modules

    def render_module(self, mod: str) -> str:
        m = self.module(mod)
        info = self.typing[mod]
        classes = {c["name"]: c for c in info["classes"]}
        names = {}
        for n in info["names"]:
            names.setdefault(n["name"], []).append(n)
        imports: dict[str, set[str]] = {}
        aliases: list[str] = []
        for n in info["names"]:
            if n["kind"] == "alias":
                imports.setdefault("typing", set()).add("TypeAlias")
                aliases.append(f"{n['name']}: TypeAlias = {self.resolve(n['type'], mod, imports)}")
                aliases += self.doc_lines(n.get("doc"), "")
        body: list[str] = []
        for name in m.__all__:
            value = getattr(m, name)
            if isinstance(value, types.ModuleType):
                continue
            body.append("")
            if isinstance(value, type) and name not in classes and self.exception_of(name) is value:
                body += self.exception_lines(value, mod)
            elif isinstance(value, type):
                if name not in classes:
                    raise Failure(f"{mod}.{name}: a class without a description")
                body += self.class_lines(value, classes[name], mod, imports)
            elif name in names and names[name][0]["kind"] == "function":
                body += self.callable_lines("function", name, value, names[name], None, mod, imports, "")
            elif name in names:
                t = self.resolve(names[name][0]["type"], mod, imports)
                body.append(f"{name}: {t}")
                body += self.doc_lines(names[name][0].get("doc") or self.missing_doc(f"{mod}.{name}"), "")
            else:
                raise Failure(f"{mod}.{name}: a name without a type")
        uses = "\n".join(body)
        type_vars = sorted({m.group(0) for m in TYPE_VAR.finditer(uses)})
        head = [HEADER.rstrip()]
        if self.own_doc(m):
            head += self.doc_lines(m.__doc__, "")
        typing_names = set(imports.pop("typing", set()))
        if "_Request" in uses:
            typing_names |= {"Protocol", "TypeVar"}
            type_vars = sorted(set(type_vars) | {"_R_co"})
        if type_vars:
            typing_names.add("TypeVar")
        for module in sorted(imports.pop("import", set())):
            head.append(f"import {module}")
        if typing_names:
            head.append(f"from typing import {', '.join(sorted(typing_names))}")
        if "typing_extensions" in imports:
            head.append(f"from typing_extensions import {', '.join(sorted(imports.pop('typing_extensions')))}")
        if mod == "":
            head.append(f"from . import {', '.join(f'{s} as {s}' for s in SUBMODULES)}")
        for other in sorted(imports):
            if other == mod:
                continue
            source = CORE if other == "" else f"{CORE}.{other}"
            head.append(f"from {source} import {', '.join(sorted(imports[other]))}")
        head.append("")
        head.append(f"__all__ = {json.dumps(list(m.__all__), indent=4)}")
        for name in type_vars:
            variance = ", covariant=True" if name.endswith("_co") else ", contravariant=True" if name.endswith(
                "_contra") else ""
            head.append(f'{name} = TypeVar("{name}"{variance})')
        head += aliases
        if "_Request" in uses:
            head.append("")
            head.append(REQUEST_PROTOCOL.rstrip())
        return "\n".join(head + body) + "\n"

    def render_package(self) -> str:
        import kestrune

        lines = [HEADER.rstrip()]
        lines += self.doc_lines(kestrune.__doc__, "")
        lines.append("from . import _kestrune_core as _kestrune_core")
        lines.append("from ._kestrune_core import (")
        lines += [f"    {n} as {n}," for n in self.core.__all__]
        lines.append(")")
        lines.append("")
        lines.append(f"__all__ = {json.dumps(list(self.core.__all__), indent=4)}")
        lines.append("# The installed distribution's version.")
        lines.append("__version__: str")
        return "\n".join(lines) + "\n"

    def render(self) -> dict[Path, str]:
        out = {PACKAGE / "__init__.pyi": self.render_package()}
        out[PACKAGE / "_kestrune_core" / "__init__.pyi"] = self.render_module("")
        for mod in SUBMODULES:
            out[PACKAGE / "_kestrune_core" / f"{mod}.pyi"] = self.render_module(mod)
        return out


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--types", required=True, help="the stub_types tool, or a file with its output")
    ap.add_argument("--check", action="store_true", help="compare with the stubs checked in; write nothing")
    args = ap.parse_args()
    tool = Path(args.types)
    text = tool.read_text() if tool.suffix == ".json" else subprocess.run(
        [str(tool)], check=True, capture_output=True, text=True).stdout
    import kestrune._kestrune_core as core

    renderer = Renderer(json.loads(text), core)
    try:
        files = renderer.render()
    except Failure as e:
        print(f"render_stubs: {e}", file=sys.stderr)
        return 1
    if renderer.untyped:
        # A name without a type would be Any to every checker: its class description types it.
        print(f"render_stubs: {len(renderer.untyped)} names without a type: " + ", ".join(renderer.untyped),
              file=sys.stderr)
        return 1
    if renderer.undocumented:
        # Editors show the docstring on hover: every class, function, method and property has one.
        print(f"render_stubs: {len(renderer.undocumented)} names without a doc: " + ", ".join(renderer.undocumented),
              file=sys.stderr)
        return 1
    stale = 0
    for path, content in files.items():
        old = path.read_text() if path.exists() else ""
        if old == content:
            continue
        if args.check:
            stale += 1
            sys.stderr.writelines(difflib.unified_diff(old.splitlines(True), content.splitlines(True),
                                                       str(path.relative_to(ROOT)), "rendered", n=1))
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(content)
            print(f"wrote {path.relative_to(ROOT)}")
    if stale:
        print(f"render_stubs: {stale} stub files differ from the rendering; "
              "bash scripts/stubs.sh renders them again", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
