// The one shape of every driver class that owns a connection: its value is a
// `core` (held by pointer, so its address stays put while I/O threads look
// at it) whose optional `connection` is what connect made.  A driver
// declares its class over its core and describes itself with a traits
// struct, as a handle does (py/handle.hpp):
//
//   struct XDriverClass : py::DriverClass<XCore> {
//     static const py::ClassSpec& spec();
//   };
//   struct D {
//     using Cls = XDriverClass;                           // the class binding
//     static constexpr std::string_view target = ...;     // log target of its events
//     static std::string address(const Core&);            // the address the events show
//     static log::Field address_field(std::string_view);  // and how they show it
//   };
//
// Optional members, for a connection that is not one TCP link (`link`, an
// IoLink), each changing only what it names:
//     static bool alive(Core&);                // is_connected; default: a connection whose link is alive
//     static bool errored(const Connection&);  // has_connection_errored; default: the link errored
//     static void drop(Core&);                 // what deallocation does first; default: drop_connection
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "py/core.hpp"
#include "runtime/log.hpp"

namespace kestrune::py {

// Stops a driver's connection the way a drop does: the runner's stop flag,
// then its join with the interpreter released (the join may take a poll).
template <class Conn>
void drop_connection(std::optional<Conn>& conn) {
  if (!conn) return;
  detached([&] {
    conn->link.stop();
    conn.reset();
  });
}

// The value of every driver class.
template <class C>
struct DriverValue {
  using Core = C;
  std::unique_ptr<Core> core;
};

// The binding of a driver class over `Core`: never frozen, as its methods
// take the exclusive borrow.
template <class Core>
using DriverClass = Class<DriverValue<Core>, false>;

template <class D>
struct Driver {
  using Cls = typename D::Cls;
  using Core = typename Cls::Value::Core;

  static Core& core(PyObject* self) { return *region<Cls>(self)->value.core; }
  static BorrowFlag* borrow(PyObject* self) { return region<Cls>(self)->borrow(); }

  // `f(core)` under the driver's exclusive borrow: the start of every
  // method that changes the driver.  A borrow refused raises and gives an
  // empty result (nullptr, for the usual PyObject*).
  template <class F>
  static auto exclusive(PyObject* self, F&& f) -> decltype(f(std::declval<Core&>())) {
    ExclusiveBorrow b(borrow(self));
    if (!b) return {};
    return f(core(self));
  }
  // `f(core)` under a shared borrow: the start of every query.
  template <class F>
  static auto shared(PyObject* self, F&& f) -> decltype(f(std::declval<Core&>())) {
    SharedBorrow b(borrow(self));
    if (!b) return {};
    return f(core(self));
  }

  // "Attempting to connect {class}", the event that opens every connect;
  // the address text, for the events after it.
  static std::string connecting(const Core& c) {
    std::string addr = D::address(c);
    if (log::enabled(log::Level::Info)) {
      const std::string message = std::string("Attempting to connect ") + Cls::spec().name;
      log::emit(log::Level::Info, D::target, message, {D::address_field(addr)});
    }
    return addr;
  }

  static bool alive(Core& c) {
    if constexpr (requires { D::alive(c); }) {
      return D::alive(c);
    } else {
      return c.connection && c.connection->link.alive();
    }
  }
  static bool errored(const Core& c) {
    if (!c.connection) return false;
    if constexpr (requires { D::errored(*c.connection); }) {
      return D::errored(*c.connection);
    } else {
      return c.connection->link.errored();
    }
  }

  static PyObject* is_connected(PyObject* self) {
    return shared(self, [](Core& c) -> PyObject* { return PyBool_FromLong(alive(c)); });
  }
  static PyObject* has_connection_errored(PyObject* self) {
    return shared(self, [](Core& c) -> PyObject* { return PyBool_FromLong(errored(c)); });
  }

  // tp_dealloc: the connection dropped, then the object freed.
  static void dealloc(PyObject* self) {
    auto* r = region<Cls>(self);
    if (r->value.core) {
      if constexpr (requires { D::drop(*r->value.core); }) {
        D::drop(*r->value.core);
      } else {
        drop_connection(r->value.core->connection);
      }
    }
    py::dealloc<Cls>(self);
  }
};

}  // namespace kestrune::py
