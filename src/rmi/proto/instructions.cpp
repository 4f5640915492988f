#include "rmi/proto/instructions.hpp"

#include "py/module.hpp"
#include "rmi/packet.hpp"

namespace kestrune::rmi {

namespace {

using py::Access;
using py::Field;
using py::Fields;
using py::Param;
using py::Params;
using py::Wire;

struct FrcWaitTimeDesc {
  using Cls = FrcWaitTimeClass;
  using Value = FrcWaitTime;
  using V = Value;
  static constexpr const char* name = "FrcWaitTime";
  static constexpr const char* doc = "FrcWaitTime(time)\n--\n\n";
  using fields = Fields<Field<"sequence_id", &V::sequence_id, "SequenceID", Wire::Plain, Access::None>,
                        Field<"time", &V::time, "Time">>;
  using params = Params<Param<"time", &V::time>>;
  using route = InstructionRoute;
  using Counterpart = FrcWaitTimeResponseClass;
};

// The shape of every instruction response class.
template <class Record, class ClsT, class RequestCls, const char* Name>
struct ReplyDesc {
  using Cls = ClsT;
  using Value = Record;
  static constexpr const char* name = Name;
  static constexpr const char* doc = "";
  using fields = Fields<Field<"error_id", &Record::error_id, "ErrorID">,
                        Field<"sequence_id", &Record::sequence_id, "SequenceID">>;
  using route = InstructionResponseRoute;
  using Counterpart = RequestCls;
};

constexpr char kFrcWaitTimeResponse[] = "FrcWaitTimeResponse";

}  // namespace

const py::ClassSpec& FrcWaitTimeClass::spec() { return Packet<FrcWaitTimeDesc>::spec(); }
const py::ClassSpec& FrcWaitTimeResponseClass::spec() {
  return Packet<ReplyDesc<FrcWaitTimeResponse, FrcWaitTimeResponseClass, FrcWaitTimeClass, kFrcWaitTimeResponse>>::spec();
}

int add_instruction_classes(PyObject* m) {
  for (const py::ClassSpec* s : {&FrcWaitTimeClass::spec(), &FrcWaitTimeResponseClass::spec()}) {
    if (py::add_class(m, *s) < 0) return -1;
  }
  return 0;
}

}  // namespace kestrune::rmi
