// The OSError raisers, checked in an embedded interpreter.
#include "py/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

#include <string>

#include "platform/error.hpp"

namespace kestrune::py {
namespace {

namespace pf = kestrune::platform;

// One interpreter serves the whole suite, and the helpers turn a pending exception into plain
// strings. Call take() after each raise: it clears the error indicator, which would otherwise
// still be set when the next Python call runs.
class OsErrorRaise : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The 0 keeps Python from installing its own signal handlers in the test process.
    if (!Py_IsInitialized()) Py_InitializeEx(0);
  }
  // Each test runs in its own process under CTest; finalizing keeps the
  // leak checker to what the module itself allocates.
  static void TearDownTestSuite() {
    if (Py_IsInitialized()) (void)Py_FinalizeEx();
  }

  // Takes the raised exception; fails the test if none is set.
  static Ref take() {
    // EXPECT, since ASSERT cannot be used in a function that returns a value. With nothing pending
    // the Ref comes back null, which callers check themselves.
    EXPECT_TRUE(PyErr_Occurred());
    return Ref::steal(PyErr_GetRaisedException());
  }

  static std::string str_of(PyObject* o) {
    Ref s = Ref::steal(PyObject_Str(o));
    const char* t = s ? PyUnicode_AsUTF8(s.get()) : nullptr;
    if (!t) {
      PyErr_Clear();
      return "<unprintable>";
    }
    // The characters belong to the str object held by s, so they are copied into the result before
    // s lets go of it.
    return t;
  }

  static std::string attr(PyObject* o, const char* name) {
    Ref v = Ref::steal(PyObject_GetAttrString(o, name));
    if (!v) {
      PyErr_Clear();
      // Kept apart from "None": an OSError raised without an errno still has the attribute, and
      // its value is None.
      return "<missing>";
    }
    return v.get() == Py_None ? "None" : str_of(v.get());
  }
};

TEST_F(OsErrorRaise, ErrnoFormPicksTheSubclass) {
  // EADDRINUSE and EINVAL have no subclass of their own in Python, so those two rows expect
  // OSError itself.
  struct Case {
    int err;
    PyObject* type;
  } cases[] = {
      {ECONNREFUSED, PyExc_ConnectionRefusedError}, {ECONNRESET, PyExc_ConnectionResetError},
      {ECONNABORTED, PyExc_ConnectionAbortedError}, {EPIPE, PyExc_BrokenPipeError},
      {ETIMEDOUT, PyExc_TimeoutError},              {EAGAIN, PyExc_BlockingIOError},
      {EINTR, PyExc_InterruptedError},              {EADDRINUSE, PyExc_OSError},
      {EINVAL, PyExc_OSError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raise_os_error(pf::os_error(c.err)), nullptr);
    Ref e = take();
    ASSERT_TRUE(e) << c.err;
    // Compares the exact type. An isinstance-style match against OSError would also accept any of
    // its subclasses.
    EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(e.get())), c.type) << c.err;
    const std::string text = pf::os_error_text(c.err);
    EXPECT_EQ(attr(e.get(), "errno"), std::to_string(c.err));
    EXPECT_EQ(attr(e.get(), "strerror"), text);
    EXPECT_EQ(str_of(e.get()), "[Errno " + std::to_string(c.err) + "] " + text);
  }
  // A generic-category code carries an errno too.
  raise_os_error(std::make_error_code(std::errc::connection_refused));
  Ref e = take();
  EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(e.get())), PyExc_ConnectionRefusedError);
}

TEST_F(OsErrorRaise, CodeWithoutErrnoIsPlain) {
  // EAI_NONAME is a resolver number, not an errno, so it must not show up as one.
  raise_os_error(std::error_code(EAI_NONAME, pf::resolver_category()));
  Ref e = take();
  ASSERT_TRUE(e);
  EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(e.get())), PyExc_OSError);
  EXPECT_EQ(attr(e.get(), "errno"), "None");
  EXPECT_EQ(str_of(e.get()), gai_strerror(EAI_NONAME));
}

TEST_F(OsErrorRaise, PlainFormIsWhatSetStringGives) {
  struct Case {
    std::error_code ec;  // none: raised from the text
    std::string text;
  } cases[] = {
      {pf::os_error(ECONNREFUSED), "Connection refused (os error 111)"},
      {pf::os_error(ETIMEDOUT), "Connection timed out (os error 110)"},
      {{}, "sending on a closed channel"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // The reference exception comes first and is taken at once, so the raiser under test starts
    // with no error pending.
    PyErr_SetString(PyExc_OSError, c.text.c_str());
    Ref want = take();
    // A default error_code converts to false, which sends the last two rows to the text overload.
    if (c.ec) {
      raise_plain_os_error(c.ec);
    } else {
      raise_plain_os_error(c.text);
    }
    Ref got = take();
    ASSERT_TRUE(want && got) << c.text;
    EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(got.get())), PyExc_OSError) << c.text;
    EXPECT_EQ(str_of(got.get()), c.text);
    EXPECT_EQ(attr(got.get(), "errno"), "None");
    Ref wa = Ref::steal(PyObject_GetAttrString(want.get(), "args"));
    Ref ga = Ref::steal(PyObject_GetAttrString(got.get(), "args"));
    ASSERT_TRUE(wa && ga);
    // The result is 1 for equal, 0 for different and -1 for an error, so a failed comparison fails
    // the test too.
    EXPECT_EQ(PyObject_RichCompareBool(wa.get(), ga.get(), Py_EQ), 1) << c.text;
  }
}

TEST_F(OsErrorRaise, TextThatIsNotUtf8StillRaisesOsError) {
  raise_plain_os_error(std::string_view("bad \xff byte"));
  Ref e = take();
  ASSERT_TRUE(e);
  EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(e.get())), PyExc_OSError);
  // The invalid byte becomes U+FFFD, EF BF BD in UTF-8, and the text on both sides survives.
  EXPECT_EQ(str_of(e.get()), "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace kestrune::py
