// Times the RMI codec from C++: one motion instruction to its wire line, and
// one response line into its packet.  Prints "name ns_per_op" lines.
#include <chrono>
#include <cstdio>
#include <string>

#include "rmi/wire.hpp"

using namespace kestrune::rmi;

namespace {

// Runs f n / 10 times untimed, then returns the mean of n timed calls in nanoseconds. n is the
// divisor, so it must be at least 1; below 10 the warm-up makes no calls.
template <class F>
double ns_per_op(F&& f, int n) {
  for (int i = 0; i < n / 10; ++i) f();  // warm up
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  FrcLinearMotion m{};
  m.sequence_id = 42;
  m.position = Position{100.5f, -20.25f, 300.0f, 180.0f, 0.0f, -90.0f, 0.0f, 0.0f, 0.0f};
  m.speed_type = SpeedType::MMSec;
  m.speed = 200;
  m.term_type = TermType::CNT;
  m.term_value = 50;
  // The alternative is picked by its position, so this line depends on the order of the
  // alternatives in SendPacket.
  SendPacket p(std::in_place_index<2>, Instruction(m));
  std::string line;
  // Together with the clear() in the lambda, which keeps the capacity, this keeps string growth
  // out of the timing while a line fits in 512 bytes.
  line.reserve(512);
  double enc = ns_per_op(
      [&] {
        line.clear();
        encode_packet_line(line, p);
      },
      n);
  std::printf("encode_line %.1f %zu\n", enc, line.size());

  const std::string response = R"({"Instruction":"FRC_LinearMotion","ErrorID":0,"SequenceID":42})";
  // Built outside the lambdas, so both parse runs share them and their construction is not timed.
  kestrune::json::Document doc;
  ResponsePacket out;
  double parse = ns_per_op([&] { (void)parse_response_line(response, doc, out); }, n);
  std::printf("parse_instruction_response %.1f %zu\n", parse, response.size());

  const std::string joints =
      R"({"Command":"FRC_ReadJointAngles","ErrorID":0,"TimeTag":123456,"JointAngle":{"J1":1.5,"J2":-20.25,)"
      R"("J3":30.0,"J4":0.0,"J5":-90.0,"J6":180.0,"J7":0.0,"J8":0.0,"J9":0.0},"Group":1})";
  double parse2 = ns_per_op([&] { (void)parse_response_line(joints, doc, out); }, n);
  std::printf("parse_joint_angles_response %.1f %zu\n", parse2, joints.size());
  std::printf("line %s", line.c_str());
  return 0;
}
