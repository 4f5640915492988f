// The RMI value records and simple enumerations as Python classes.
#pragma once

#include "joints_py.hpp"
#include "py/bind.hpp"
#include "rmi/records/values.hpp"

namespace kestrune::rmi {

// The quoted names in these lists are separate from the wire texts. SpeedType::TimeSec is
// "TimeSec" here, but wire_text() sends "Time", and MMSec goes out as "mmSec". PortType has no
// wire text at all, since write_value() sends its number. Renaming an entry here therefore leaves
// the request lines as they were, and a new enumerator needs its own case in wire_text() as well
// as its pair here.
KESTRUNE_ENUM(OnOff, OnOff, "", {}, {"ON", OnOff::ON}, {"OFF", OnOff::OFF})
KESTRUNE_ENUM(LcbType, LcbType, "", {}, {"TB", LcbType::TB}, {"DB", LcbType::DB}, {"TA", LcbType::TA})
KESTRUNE_ENUM(PortType, PortType, "", {}, {"DOUT", PortType::DOUT}, {"ROUT", PortType::ROUT})
KESTRUNE_ENUM(SpeedType, SpeedType,
              "Represents different types of speed measurements.\n\n"
              "This enum provides various units of speed that can be used\n"
              "to specify movement or duration in different contexts.\n\n"
              "# Variants\n\n"
              "* `MMSec` - Represents speed in millimeters per second (mm/sec).\n"
              "* `InchMin` - Represents speed in inches per second.\n"
              "* `Time` - Represents time in 0.1 second increments.\n"
              "* `MilliSeconds` - Represents time in milliseconds (0.001 seconds).", {},
              {"MMSec", SpeedType::MMSec}, {"InchMin", SpeedType::InchMin}, {"TimeSec", SpeedType::TimeSec},
              {"MilliSeconds", SpeedType::MilliSeconds})
KESTRUNE_ENUM(TermType, TermType, "", {}, {"FINE", TermType::FINE}, {"CNT", TermType::CNT}, {"CR", TermType::CR})
KESTRUNE_ENUM(PalletizingMode, PalletizingMode, "", {}, {"ZERODN", PalletizingMode::ZERODN},
              {"ZEROUP", PalletizingMode::ZEROUP}, {"PSPIDN", PalletizingMode::PSPIDN},
              {"PSPIUP", PalletizingMode::PSPIUP}, {"MSPIDN", PalletizingMode::MSPIDN},
              {"MSPIUP", PalletizingMode::MSPIUP})
KESTRUNE_ENUM(ApplicationType, ApplicationType, "", {}, {"Handling", ApplicationType::Handling},
              {"Arc", ApplicationType::Arc}, {"Spot", ApplicationType::Spot},
              {"Dispense", ApplicationType::Dispense})

KESTRUNE_CLASS(ConfigurationClass, Configuration)
KESTRUNE_CLASS(PositionClass, Position)
KESTRUNE_CLASS(FrameDataClass, FrameData)
KESTRUNE_CLASS(LocalConditionBlockClass, LocalConditionBlock)
KESTRUNE_CLASS(OffsetRegisterNumbersClass, OffsetRegisterNumbers)

}  // namespace kestrune::rmi

namespace kestrune::py {
// Ties each C++ type to the class declared for it above, under the name the class macros gave it:
// OnOff goes with OnOffEnum, Configuration with ConfigurationClass. These lines stand in
// kestrune::py, so both sides are spelled with rmi::, and they must follow the declarations they
// refer to. A new enumeration or record needs a line in both blocks; a record class also needs its
// spec() in values_py.cpp.
KESTRUNE_CLASS_OF(rmi::OnOff, rmi::OnOffEnum)
KESTRUNE_CLASS_OF(rmi::LcbType, rmi::LcbTypeEnum)
KESTRUNE_CLASS_OF(rmi::PortType, rmi::PortTypeEnum)
KESTRUNE_CLASS_OF(rmi::SpeedType, rmi::SpeedTypeEnum)
KESTRUNE_CLASS_OF(rmi::TermType, rmi::TermTypeEnum)
KESTRUNE_CLASS_OF(rmi::PalletizingMode, rmi::PalletizingModeEnum)
KESTRUNE_CLASS_OF(rmi::ApplicationType, rmi::ApplicationTypeEnum)
KESTRUNE_CLASS_OF(rmi::Configuration, rmi::ConfigurationClass)
KESTRUNE_CLASS_OF(rmi::Position, rmi::PositionClass)
KESTRUNE_CLASS_OF(rmi::FrameData, rmi::FrameDataClass)
KESTRUNE_CLASS_OF(rmi::LocalConditionBlock, rmi::LocalConditionBlockClass)
KESTRUNE_CLASS_OF(rmi::OffsetRegisterNumbers, rmi::OffsetRegisterNumbersClass)
}  // namespace kestrune::py
