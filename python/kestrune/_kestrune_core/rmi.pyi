# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
from typing import ClassVar, Generic, Protocol, Self, Sequence, TypeVar, final
from typing_extensions import disjoint_base
from kestrune._kestrune_core import JointFormat, JointTemplate, ThreadConfig

__all__ = [
    "RmiDriver",
    "RmiDriverConfig",
    "RmiHandle",
    "RmiHandleQueue",
    "FrcWriteUToolData",
    "FrcWriteUToolDataResponse",
    "FrcWriteUFrameData",
    "FrcWriteUFrameDataResponse",
    "FrcWritePositionRegister",
    "FrcWritePositionRegisterResponse",
    "FrcWriteDOUT",
    "FrcWriteDOUTResponse",
    "FrcSetUFrameUTool",
    "FrcSetUFrameUToolResponse",
    "FrcSetOverRide",
    "FrcSetOverRideResponse",
    "FrcReset",
    "FrcResetResponse",
    "FrcReadUToolData",
    "FrcReadUToolDataResponse",
    "FrcReadUFrameData",
    "FrcReadUFrameDataResponse",
    "FrcReadTCPSpeed",
    "FrcReadTCPSpeedResponse",
    "FrcReadPositionRegister",
    "FrcReadPositionRegisterResponse",
    "FrcReadJointAngles",
    "FrcReadJointAnglesResponse",
    "FrcReadError",
    "FrcReadErrorResponse",
    "FrcReadDIN",
    "FrcReadDINResponse",
    "FrcReadCartesianPosition",
    "FrcReadCartesianPositionResponse",
    "FrcPause",
    "FrcPauseResponse",
    "FrcInitialize",
    "FrcInitializeResponse",
    "FrcGetUFrameUTool",
    "FrcGetUFrameUToolResponse",
    "FrcGetStatus",
    "FrcGetStatusResponse",
    "FrcContinue",
    "FrcContinueResponse",
    "FrcAbort",
    "FrcAbortResponse",
    "Command",
    "CommandResponse",
    "FrcConnect",
    "FrcConnectResponse",
    "FrcDisconnect",
    "FrcDisconnectResponse",
    "FrcTerminateResponse",
    "FrcSystemFaultResponse",
    "Communication",
    "CommunicationResponse",
    "FrcWaitTime",
    "FrcWaitTimeResponse",
    "FrcWaitDIN",
    "FrcWaitDINResponse",
    "FrcSetUTool",
    "FrcSetUToolResponse",
    "FrcSetUFrame",
    "FrcSetUFrameResponse",
    "FrcSetPayLoad",
    "FrcSetPayLoadResponse",
    "FrcLinearRelativeJRep",
    "FrcLinearRelativeJRepResponse",
    "FrcLinearRelative",
    "FrcLinearRelativeResponse",
    "FrcLinearMotionJRep",
    "FrcLinearMotionJRepResponse",
    "FrcLinearMotion",
    "FrcLinearMotionResponse",
    "FrcJointRelativeJRep",
    "FrcJointRelativeJRepResponse",
    "FrcJointRelative",
    "FrcJointRelativeResponse",
    "FrcJointMotionJRep",
    "FrcJointMotionJRepResponse",
    "FrcJointMotion",
    "FrcJointMotionResponse",
    "FrcCircularRelative",
    "FrcCircularRelativeResponse",
    "FrcCircularMotion",
    "FrcCircularMotionResponse",
    "FrcCall",
    "FrcCallResponse",
    "Instruction",
    "InstructionResponse",
    "OnOff",
    "ApplicationType",
    "PalletizingMode",
    "FrameData",
    "Configuration",
    "Position",
    "JointAngles",
    "LcbType",
    "PortType",
    "LocalConditionBlock",
    "OffsetRegisterNumbers",
    "TermType",
    "SpeedType",
    "SendPacket",
    "ResponsePacket",
    "SoftwareOptions"
]
_R = TypeVar("_R")
_R_co = TypeVar("_R_co", covariant=True)
_T = TypeVar("_T")

class _Request(Protocol[_R_co]):
    """What send takes: a request that gives its packet and the class of its response."""
    def into_send_packet(self) -> SendPacket: ...
    @staticmethod
    def counterpart_typeinfo() -> type[_R_co]: ...

@final
class RmiDriver:
    """The RmiDriver class."""
    def __new__(cls, config: RmiDriverConfig) -> Self: ...
    def connect(self, thread_config: ThreadConfig | None = None) -> FrcConnectResponse:
        """Connects to the controller."""
    def disconnect(self) -> RmiHandle[FrcDisconnectResponse]:
        """Ends the connection."""
    def is_connected(self) -> bool:
        """Whether the connection is up."""
    def has_connection_errored(self) -> bool:
        """Whether the connection ended in an error."""
    def version(self) -> tuple[int, int] | None:
        """Version: gives tuple[int, int] | None."""
    def send(self, packet: _Request[_R]) -> RmiHandle[_R]:
        """Send: gives RmiHandle[_R]."""
    def send_full_reset(self) -> RmiHandle[FrcResetResponse]:
        """Send full reset: gives RmiHandle[FrcResetResponse]."""

@final
class RmiDriverConfig:
    """Connection settings for an [`RmiDriver`]."""
    def __new__(cls, address: str, expected_major_version: int = 7, software_options: Sequence[SoftwareOptions] | None = None, buffer_cnt: int = 8, timeout_secs: float = 2.0) -> Self: ...
    @property
    def address(self) -> str:
        """The address."""
    @address.setter
    def address(self, value: str, /) -> None: ...
    @property
    def expected_major_version(self) -> int:
        """Minimum RMI major version the controller must report at connect."""
    @expected_major_version.setter
    def expected_major_version(self, value: int, /) -> None: ...
    @property
    def software_options(self) -> list[SoftwareOptions]:
        """Installed software options, used to validate feature-gated packet fields."""
    @software_options.setter
    def software_options(self, value: list[SoftwareOptions], /) -> None: ...
    @property
    def buffer_cnt(self) -> int:
        """Maximum number of requests in flight before sends are held back."""
    @buffer_cnt.setter
    def buffer_cnt(self, value: int, /) -> None: ...
    @property
    def timeout_secs(self) -> float:
        """The timeout secs."""
    @timeout_secs.setter
    def timeout_secs(self, value: float, /) -> None: ...

@final
class RmiHandle(Generic[_T]):
    """A request in flight: its result once the peer has answered."""
    def is_set(self) -> bool:
        """Whether the result is in."""
    def get(self) -> _T:
        """The result, now (raises if it is not in yet)."""
    def wait_timeout(self, timeout_secs: float) -> _T:
        """Waits for the result at most `timeout_secs` seconds and returns it."""
    def wait(self) -> _T:
        """Waits for the result and returns it."""
    def timestamp(self) -> float | None:
        """When the result came in (Unix seconds), or None before that."""

@final
class RmiHandleQueue(Generic[_T]):
    """The RmiHandleQueue class."""
    def __new__(cls) -> Self: ...
    def push(self, handle: RmiHandle[_T]) -> None:
        """Push."""
    def packet_into_py(self, packet: ResponsePacket) -> _T:
        """Packet into py: gives _T."""
    def handles(self) -> list[RmiHandle[_T]]:
        """Handles: gives list[RmiHandle[_T]]."""
    def responses(self) -> list[_T]:
        """Responses: gives list[_T]."""
    def wait_all_timeout(self, timeout_secs: float) -> list[_T]:
        """Wait all timeout: gives list[_T]."""
    def wait_all(self) -> list[_T]:
        """Wait all: gives list[_T]."""
    def wait_next_timeout(self, timeout_secs: float) -> _T:
        """Wait next timeout: gives _T."""
    def wait_next(self) -> _T:
        """Wait next: gives _T."""
    def all_set(self) -> bool:
        """All set: gives bool."""
    def prune(self) -> None:
        """Prune."""
    def raise_errors(self) -> None:
        """Raise errors."""
    def clear(self) -> None:
        """Clear."""

@final
class FrcWriteUToolData:
    """An RMI request; the controller answers it with FrcWriteUToolDataResponse."""
    def __new__(cls, tool_number: int, frame: FrameData, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWriteUToolData:
        """The FrcWriteUToolData a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteUToolDataResponse]:
        """The class that answers this one, FrcWriteUToolDataResponse."""
    @property
    def tool_number(self) -> int:
        """The tool number."""
    @tool_number.setter
    def tool_number(self, value: int, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The frame."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWriteUToolDataResponse:
    """The controller's answer to FrcWriteUToolData."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWriteUToolDataResponse:
        """The FrcWriteUToolDataResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteUToolData]:
        """The class that answers this one, FrcWriteUToolData."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWriteUFrameData:
    """An RMI request; the controller answers it with FrcWriteUFrameDataResponse."""
    def __new__(cls, frame_number: int, frame: FrameData, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWriteUFrameData:
        """The FrcWriteUFrameData a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteUFrameDataResponse]:
        """The class that answers this one, FrcWriteUFrameDataResponse."""
    @property
    def frame_number(self) -> int:
        """The frame number."""
    @frame_number.setter
    def frame_number(self, value: int, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The frame."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWriteUFrameDataResponse:
    """The controller's answer to FrcWriteUFrameData."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWriteUFrameDataResponse:
        """The FrcWriteUFrameDataResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteUFrameData]:
        """The class that answers this one, FrcWriteUFrameData."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWritePositionRegister:
    """An RMI request; the controller answers it with FrcWritePositionRegisterResponse."""
    def __new__(cls, register_number: int, configuration: Configuration, position: Position, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWritePositionRegister:
        """The FrcWritePositionRegister a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWritePositionRegisterResponse]:
        """The class that answers this one, FrcWritePositionRegisterResponse."""
    @property
    def register_number(self) -> int:
        """The register number."""
    @register_number.setter
    def register_number(self, value: int, /) -> None: ...
    @property
    def congifuration(self) -> Configuration:
        """The congifuration."""
    @congifuration.setter
    def congifuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The position."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWritePositionRegisterResponse:
    """The controller's answer to FrcWritePositionRegister."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWritePositionRegisterResponse:
        """The FrcWritePositionRegisterResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWritePositionRegister]:
        """The class that answers this one, FrcWritePositionRegister."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcWriteDOUT:
    """An RMI request; the controller answers it with FrcWriteDOUTResponse."""
    def __new__(cls, port_num: int, port_val: OnOff) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWriteDOUT:
        """The FrcWriteDOUT a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteDOUTResponse]:
        """The class that answers this one, FrcWriteDOUTResponse."""
    @property
    def port_number(self) -> int:
        """The port number."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...
    @property
    def port_value(self) -> OnOff:
        """The port value."""
    @port_value.setter
    def port_value(self, value: OnOff, /) -> None: ...

@final
class FrcWriteDOUTResponse:
    """The controller's answer to FrcWriteDOUT."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWriteDOUTResponse:
        """The FrcWriteDOUTResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteDOUT]:
        """The class that answers this one, FrcWriteDOUT."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcSetUFrameUTool:
    """An RMI request; the controller answers it with FrcSetUFrameUToolResponse."""
    def __new__(cls, u_tool_number: int, u_frame_number: int, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetUFrameUTool:
        """The FrcSetUFrameUTool a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUFrameUToolResponse]:
        """The class that answers this one, FrcSetUFrameUToolResponse."""
    @property
    def u_frame_number(self) -> int:
        """The u frame number."""
    @u_frame_number.setter
    def u_frame_number(self, value: int, /) -> None: ...
    @property
    def u_tool_number(self) -> int:
        """The u tool number."""
    @u_tool_number.setter
    def u_tool_number(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcSetUFrameUToolResponse:
    """The controller's answer to FrcSetUFrameUTool."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetUFrameUToolResponse:
        """The FrcSetUFrameUToolResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUFrameUTool]:
        """The class that answers this one, FrcSetUFrameUTool."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcSetOverRide:
    """An RMI request; the controller answers it with FrcSetOverRideResponse."""
    def __new__(cls, value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetOverRide:
        """The FrcSetOverRide a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetOverRideResponse]:
        """The class that answers this one, FrcSetOverRideResponse."""
    @property
    def value(self) -> int:
        """The value."""
    @value.setter
    def value(self, value: int, /) -> None: ...

@final
class FrcSetOverRideResponse:
    """The controller's answer to FrcSetOverRide."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetOverRideResponse:
        """The FrcSetOverRideResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetOverRide]:
        """The class that answers this one, FrcSetOverRide."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcReset:
    """An RMI request; the controller answers it with FrcResetResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReset:
        """The FrcReset a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcResetResponse]:
        """The class that answers this one, FrcResetResponse."""

@final
class FrcResetResponse:
    """The controller's answer to FrcReset."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcResetResponse:
        """The FrcResetResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReset]:
        """The class that answers this one, FrcReset."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcReadUToolData:
    """An RMI request; the controller answers it with FrcReadUToolDataResponse."""
    def __new__(cls, frame_number: int, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadUToolData:
        """The FrcReadUToolData a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadUToolDataResponse]:
        """The class that answers this one, FrcReadUToolDataResponse."""
    @property
    def frame_number(self) -> int:
        """The frame number."""
    @frame_number.setter
    def frame_number(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadUToolDataResponse:
    """The controller's answer to FrcReadUToolData."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadUToolDataResponse:
        """The FrcReadUToolDataResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadUToolData]:
        """The class that answers this one, FrcReadUToolData."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def utool_number(self) -> int:
        """The utool number."""
    @utool_number.setter
    def utool_number(self, value: int, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The frame."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadUFrameData:
    """An RMI request; the controller answers it with FrcReadUFrameDataResponse."""
    def __new__(cls, frame_number: int, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadUFrameData:
        """The FrcReadUFrameData a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadUFrameDataResponse]:
        """The class that answers this one, FrcReadUFrameDataResponse."""
    @property
    def frame_number(self) -> int:
        """The frame number."""
    @frame_number.setter
    def frame_number(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadUFrameDataResponse:
    """The controller's answer to FrcReadUFrameData."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadUFrameDataResponse:
        """The FrcReadUFrameDataResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadUFrameData]:
        """The class that answers this one, FrcReadUFrameData."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def u_frame_number(self) -> int:
        """The u frame number."""
    @u_frame_number.setter
    def u_frame_number(self, value: int, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The frame."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadTCPSpeed:
    """An RMI request; the controller answers it with FrcReadTCPSpeedResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadTCPSpeed:
        """The FrcReadTCPSpeed a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadTCPSpeedResponse]:
        """The class that answers this one, FrcReadTCPSpeedResponse."""

@final
class FrcReadTCPSpeedResponse:
    """The controller's answer to FrcReadTCPSpeed."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadTCPSpeedResponse:
        """The FrcReadTCPSpeedResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadTCPSpeed]:
        """The class that answers this one, FrcReadTCPSpeed."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def time_tag(self) -> int:
        """The time tag."""
    @time_tag.setter
    def time_tag(self, value: int, /) -> None: ...
    @property
    def speed(self) -> float:
        """The speed."""
    @speed.setter
    def speed(self, value: float, /) -> None: ...

@final
class FrcReadPositionRegister:
    """An RMI request; the controller answers it with FrcReadPositionRegisterResponse."""
    def __new__(cls, register_number: int, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadPositionRegister:
        """The FrcReadPositionRegister a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadPositionRegisterResponse]:
        """The class that answers this one, FrcReadPositionRegisterResponse."""
    @property
    def register_number(self) -> int:
        """The register number."""
    @register_number.setter
    def register_number(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadPositionRegisterResponse:
    """The controller's answer to FrcReadPositionRegister."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadPositionRegisterResponse:
        """The FrcReadPositionRegisterResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadPositionRegister]:
        """The class that answers this one, FrcReadPositionRegister."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def register_number(self) -> int:
        """The register number."""
    @register_number.setter
    def register_number(self, value: int, /) -> None: ...
    @property
    def config(self) -> Configuration:
        """The config."""
    @config.setter
    def config(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The position."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadJointAngles:
    """An RMI request; the controller answers it with FrcReadJointAnglesResponse."""
    def __new__(cls, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadJointAngles:
        """The FrcReadJointAngles a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadJointAnglesResponse]:
        """The class that answers this one, FrcReadJointAnglesResponse."""
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadJointAnglesResponse:
    """The controller's answer to FrcReadJointAngles."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadJointAnglesResponse:
        """The FrcReadJointAnglesResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadJointAngles]:
        """The class that answers this one, FrcReadJointAngles."""
    def joints(self, format: JointFormat, template: JointTemplate) -> JointAngles:
        """The joint angles in the format and template given."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def time_tag(self) -> int:
        """The time tag."""
    @time_tag.setter
    def time_tag(self, value: int, /) -> None: ...
    @property
    def joint_angles(self) -> JointAngles:
        """The joint angles."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadError:
    """An RMI request; the controller answers it with FrcReadErrorResponse."""
    def __new__(cls, count: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadError:
        """The FrcReadError a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadErrorResponse]:
        """The class that answers this one, FrcReadErrorResponse."""
    @property
    def count(self) -> int | None:
        """The count."""
    @count.setter
    def count(self, value: int | None, /) -> None: ...

@final
class FrcReadErrorResponse:
    """The controller's answer to FrcReadError."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadErrorResponse:
        """The FrcReadErrorResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadError]:
        """The class that answers this one, FrcReadError."""
    @property
    def error(self) -> int:
        """The error."""
    @error.setter
    def error(self, value: int, /) -> None: ...
    @property
    def count(self) -> int | None:
        """The count."""
    @count.setter
    def count(self, value: int | None, /) -> None: ...
    @property
    def error_data(self) -> str:
        """The error data."""
    @error_data.setter
    def error_data(self, value: str, /) -> None: ...
    @property
    def error_data2(self) -> str | None:
        """The error data2."""
    @error_data2.setter
    def error_data2(self, value: str | None, /) -> None: ...
    @property
    def error_data3(self) -> str | None:
        """The error data3."""
    @error_data3.setter
    def error_data3(self, value: str | None, /) -> None: ...
    @property
    def error_data4(self) -> str | None:
        """The error data4."""
    @error_data4.setter
    def error_data4(self, value: str | None, /) -> None: ...
    @property
    def error_data5(self) -> str | None:
        """The error data5."""
    @error_data5.setter
    def error_data5(self, value: str | None, /) -> None: ...

@final
class FrcReadDIN:
    """An RMI request; the controller answers it with FrcReadDINResponse."""
    def __new__(cls, port_number: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadDIN:
        """The FrcReadDIN a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadDINResponse]:
        """The class that answers this one, FrcReadDINResponse."""
    @property
    def port_number(self) -> int:
        """The port number."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...

@final
class FrcReadDINResponse:
    """The controller's answer to FrcReadDIN."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadDINResponse:
        """The FrcReadDINResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadDIN]:
        """The class that answers this one, FrcReadDIN."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def port_number(self) -> int:
        """The port number."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...
    @property
    def port_value(self) -> int:
        """The port value."""
    @port_value.setter
    def port_value(self, value: int, /) -> None: ...

@final
class FrcReadCartesianPosition:
    """An RMI request; the controller answers it with FrcReadCartesianPositionResponse."""
    def __new__(cls, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadCartesianPosition:
        """The FrcReadCartesianPosition a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadCartesianPositionResponse]:
        """The class that answers this one, FrcReadCartesianPositionResponse."""
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadCartesianPositionResponse:
    """The controller's answer to FrcReadCartesianPosition."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadCartesianPositionResponse:
        """The FrcReadCartesianPositionResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadCartesianPosition]:
        """The class that answers this one, FrcReadCartesianPosition."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def time_tag(self) -> int:
        """The time tag."""
    @time_tag.setter
    def time_tag(self, value: int, /) -> None: ...
    @property
    def config(self) -> Configuration:
        """The config."""
    @config.setter
    def config(self, value: Configuration, /) -> None: ...
    @property
    def pos(self) -> Position:
        """The pos."""
    @pos.setter
    def pos(self, value: Position, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcPause:
    """An RMI request; the controller answers it with FrcPauseResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcPause:
        """The FrcPause a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcPauseResponse]:
        """The class that answers this one, FrcPauseResponse."""

@final
class FrcPauseResponse:
    """The controller's answer to FrcPause."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcPauseResponse:
        """The FrcPauseResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcPause]:
        """The class that answers this one, FrcPause."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcInitialize:
    """An RMI request; the controller answers it with FrcInitializeResponse."""
    def __new__(cls, group_mask: int | None = None, application: ApplicationType | None = None, equipment: int | None = None, rtsa: bool = False, palletizing_mode: PalletizingMode | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcInitialize:
        """The FrcInitialize a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcInitializeResponse]:
        """The class that answers this one, FrcInitializeResponse."""
    @property
    def group_mask(self) -> int | None:
        """The group mask."""
    @group_mask.setter
    def group_mask(self, value: int | None, /) -> None: ...
    @property
    def application(self) -> ApplicationType | None:
        """The application."""
    @application.setter
    def application(self, value: ApplicationType | None, /) -> None: ...
    @property
    def equipment(self) -> int | None:
        """The equipment."""
    @equipment.setter
    def equipment(self, value: int | None, /) -> None: ...
    @property
    def rtsa(self) -> bool:
        """The rtsa."""
    @rtsa.setter
    def rtsa(self, value: bool, /) -> None: ...
    @property
    def palletizing_mode(self) -> PalletizingMode | None:
        """The palletizing mode."""
    @palletizing_mode.setter
    def palletizing_mode(self, value: PalletizingMode | None, /) -> None: ...

@final
class FrcInitializeResponse:
    """The controller's answer to FrcInitialize."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcInitializeResponse:
        """The FrcInitializeResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcInitialize]:
        """The class that answers this one, FrcInitialize."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group_mask(self) -> int | None:
        """The group mask."""
    @group_mask.setter
    def group_mask(self, value: int | None, /) -> None: ...

@final
class FrcGetUFrameUTool:
    """An RMI request; the controller answers it with FrcGetUFrameUToolResponse."""
    def __new__(cls, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcGetUFrameUTool:
        """The FrcGetUFrameUTool a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcGetUFrameUToolResponse]:
        """The class that answers this one, FrcGetUFrameUToolResponse."""
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcGetUFrameUToolResponse:
    """The controller's answer to FrcGetUFrameUTool."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcGetUFrameUToolResponse:
        """The FrcGetUFrameUToolResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcGetUFrameUTool]:
        """The class that answers this one, FrcGetUFrameUTool."""
    @property
    def u_frame_number(self) -> int:
        """The u frame number."""
    @u_frame_number.setter
    def u_frame_number(self, value: int, /) -> None: ...
    @property
    def u_tool_number(self) -> int:
        """The u tool number."""
    @u_tool_number.setter
    def u_tool_number(self, value: int, /) -> None: ...
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The group."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcGetStatus:
    """An RMI request; the controller answers it with FrcGetStatusResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcGetStatus:
        """The FrcGetStatus a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcGetStatusResponse]:
        """The class that answers this one, FrcGetStatusResponse."""

@final
class FrcGetStatusResponse:
    """The controller's answer to FrcGetStatus."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcGetStatusResponse:
        """The FrcGetStatusResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcGetStatus]:
        """The class that answers this one, FrcGetStatus."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def servo_ready(self) -> int:
        """The servo ready."""
    @servo_ready.setter
    def servo_ready(self, value: int, /) -> None: ...
    @property
    def tp_mode(self) -> int:
        """The tp mode."""
    @tp_mode.setter
    def tp_mode(self, value: int, /) -> None: ...
    @property
    def rmi_motion_status(self) -> int:
        """The rmi motion status."""
    @rmi_motion_status.setter
    def rmi_motion_status(self, value: int, /) -> None: ...
    @property
    def program_status(self) -> int:
        """The program status."""
    @program_status.setter
    def program_status(self, value: int, /) -> None: ...
    @property
    def single_step_mode(self) -> int:
        """The single step mode."""
    @single_step_mode.setter
    def single_step_mode(self, value: int, /) -> None: ...
    @property
    def number_utool(self) -> int:
        """The number utool."""
    @number_utool.setter
    def number_utool(self, value: int, /) -> None: ...
    @property
    def number_uframe(self) -> int:
        """The number uframe."""
    @number_uframe.setter
    def number_uframe(self, value: int, /) -> None: ...

@final
class FrcContinue:
    """An RMI request; the controller answers it with FrcContinueResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcContinue:
        """The FrcContinue a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcContinueResponse]:
        """The class that answers this one, FrcContinueResponse."""

@final
class FrcContinueResponse:
    """The controller's answer to FrcContinue."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcContinueResponse:
        """The FrcContinueResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcContinue]:
        """The class that answers this one, FrcContinue."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcAbort:
    """An RMI request; the controller answers it with FrcAbortResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcAbort:
        """The FrcAbort a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcAbortResponse]:
        """The class that answers this one, FrcAbortResponse."""

@final
class FrcAbortResponse:
    """The controller's answer to FrcAbort."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcAbortResponse:
        """The FrcAbortResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcAbort]:
        """The class that answers this one, FrcAbort."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@disjoint_base
class Command:
    """One of the variant classes FrcInitialize, FrcAbort, FrcPause, FrcReadError, FrcContinue, FrcSetUFrameUTool, FrcReadPositionRegister, FrcWritePositionRegister, FrcSetOverRide, FrcGetStatus, FrcGetUFrameUTool, FrcWriteUToolData, FrcReadUFrameData, FrcWriteUFrameData, FrcReadUToolData, FrcReset, FrcReadDIN, FrcWriteDOUT, FrcReadCartesianPosition, FrcReadJointAngles, FrcReadTCPSpeed, each holding its value as `_0`."""
    @property
    def packet_name(self) -> str:
        """The packet name (read-only)."""
    @final
    class FrcInitialize(Command):
        """The FrcInitialize variant of Command, holding a FrcInitialize as `_0`."""
        def __new__(cls, _0: FrcInitialize) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcInitialize: ...
        @property
        def _0(self) -> FrcInitialize:
            """The  0 (read-only)."""
    @final
    class FrcAbort(Command):
        """The FrcAbort variant of Command, holding a FrcAbort as `_0`."""
        def __new__(cls, _0: FrcAbort) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcAbort: ...
        @property
        def _0(self) -> FrcAbort:
            """The  0 (read-only)."""
    @final
    class FrcPause(Command):
        """The FrcPause variant of Command, holding a FrcPause as `_0`."""
        def __new__(cls, _0: FrcPause) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcPause: ...
        @property
        def _0(self) -> FrcPause:
            """The  0 (read-only)."""
    @final
    class FrcReadError(Command):
        """The FrcReadError variant of Command, holding a FrcReadError as `_0`."""
        def __new__(cls, _0: FrcReadError) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadError: ...
        @property
        def _0(self) -> FrcReadError:
            """The  0 (read-only)."""
    @final
    class FrcContinue(Command):
        """The FrcContinue variant of Command, holding a FrcContinue as `_0`."""
        def __new__(cls, _0: FrcContinue) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcContinue: ...
        @property
        def _0(self) -> FrcContinue:
            """The  0 (read-only)."""
    @final
    class FrcSetUFrameUTool(Command):
        """The FrcSetUFrameUTool variant of Command, holding a FrcSetUFrameUTool as `_0`."""
        def __new__(cls, _0: FrcSetUFrameUTool) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUFrameUTool: ...
        @property
        def _0(self) -> FrcSetUFrameUTool:
            """The  0 (read-only)."""
    @final
    class FrcReadPositionRegister(Command):
        """The FrcReadPositionRegister variant of Command, holding a FrcReadPositionRegister as `_0`."""
        def __new__(cls, _0: FrcReadPositionRegister) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadPositionRegister: ...
        @property
        def _0(self) -> FrcReadPositionRegister:
            """The  0 (read-only)."""
    @final
    class FrcWritePositionRegister(Command):
        """The FrcWritePositionRegister variant of Command, holding a FrcWritePositionRegister as `_0`."""
        def __new__(cls, _0: FrcWritePositionRegister) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWritePositionRegister: ...
        @property
        def _0(self) -> FrcWritePositionRegister:
            """The  0 (read-only)."""
    @final
    class FrcSetOverRide(Command):
        """The FrcSetOverRide variant of Command, holding a FrcSetOverRide as `_0`."""
        def __new__(cls, _0: FrcSetOverRide) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetOverRide: ...
        @property
        def _0(self) -> FrcSetOverRide:
            """The  0 (read-only)."""
    @final
    class FrcGetStatus(Command):
        """The FrcGetStatus variant of Command, holding a FrcGetStatus as `_0`."""
        def __new__(cls, _0: FrcGetStatus) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcGetStatus: ...
        @property
        def _0(self) -> FrcGetStatus:
            """The  0 (read-only)."""
    @final
    class FrcGetUFrameUTool(Command):
        """The FrcGetUFrameUTool variant of Command, holding a FrcGetUFrameUTool as `_0`."""
        def __new__(cls, _0: FrcGetUFrameUTool) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcGetUFrameUTool: ...
        @property
        def _0(self) -> FrcGetUFrameUTool:
            """The  0 (read-only)."""
    @final
    class FrcWriteUToolData(Command):
        """The FrcWriteUToolData variant of Command, holding a FrcWriteUToolData as `_0`."""
        def __new__(cls, _0: FrcWriteUToolData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteUToolData: ...
        @property
        def _0(self) -> FrcWriteUToolData:
            """The  0 (read-only)."""
    @final
    class FrcReadUFrameData(Command):
        """The FrcReadUFrameData variant of Command, holding a FrcReadUFrameData as `_0`."""
        def __new__(cls, _0: FrcReadUFrameData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadUFrameData: ...
        @property
        def _0(self) -> FrcReadUFrameData:
            """The  0 (read-only)."""
    @final
    class FrcWriteUFrameData(Command):
        """The FrcWriteUFrameData variant of Command, holding a FrcWriteUFrameData as `_0`."""
        def __new__(cls, _0: FrcWriteUFrameData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteUFrameData: ...
        @property
        def _0(self) -> FrcWriteUFrameData:
            """The  0 (read-only)."""
    @final
    class FrcReadUToolData(Command):
        """The FrcReadUToolData variant of Command, holding a FrcReadUToolData as `_0`."""
        def __new__(cls, _0: FrcReadUToolData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadUToolData: ...
        @property
        def _0(self) -> FrcReadUToolData:
            """The  0 (read-only)."""
    @final
    class FrcReset(Command):
        """The FrcReset variant of Command, holding a FrcReset as `_0`."""
        def __new__(cls, _0: FrcReset) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReset: ...
        @property
        def _0(self) -> FrcReset:
            """The  0 (read-only)."""
    @final
    class FrcReadDIN(Command):
        """The FrcReadDIN variant of Command, holding a FrcReadDIN as `_0`."""
        def __new__(cls, _0: FrcReadDIN) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadDIN: ...
        @property
        def _0(self) -> FrcReadDIN:
            """The  0 (read-only)."""
    @final
    class FrcWriteDOUT(Command):
        """The FrcWriteDOUT variant of Command, holding a FrcWriteDOUT as `_0`."""
        def __new__(cls, _0: FrcWriteDOUT) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteDOUT: ...
        @property
        def _0(self) -> FrcWriteDOUT:
            """The  0 (read-only)."""
    @final
    class FrcReadCartesianPosition(Command):
        """The FrcReadCartesianPosition variant of Command, holding a FrcReadCartesianPosition as `_0`."""
        def __new__(cls, _0: FrcReadCartesianPosition) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadCartesianPosition: ...
        @property
        def _0(self) -> FrcReadCartesianPosition:
            """The  0 (read-only)."""
    @final
    class FrcReadJointAngles(Command):
        """The FrcReadJointAngles variant of Command, holding a FrcReadJointAngles as `_0`."""
        def __new__(cls, _0: FrcReadJointAngles) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadJointAngles: ...
        @property
        def _0(self) -> FrcReadJointAngles:
            """The  0 (read-only)."""
    @final
    class FrcReadTCPSpeed(Command):
        """The FrcReadTCPSpeed variant of Command, holding a FrcReadTCPSpeed as `_0`."""
        def __new__(cls, _0: FrcReadTCPSpeed) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadTCPSpeed: ...
        @property
        def _0(self) -> FrcReadTCPSpeed:
            """The  0 (read-only)."""

@disjoint_base
class CommandResponse:
    """One of the variant classes FrcInitialize, FrcAbort, FrcPause, FrcContinue, FrcReadError, FrcSetUFrameUTool, FrcGetUFrameUTool, FrcGetStatus, FrcReadUFrameData, FrcWriteUFrameData, FrcReadUToolData, FrcWriteUToolData, FrcReadDIN, FrcReadCartesianPosition, FrcWriteDOUT, FrcReadJointAngles, FrcSetOverRide, FrcReadPositionRegister, FrcWritePositionRegister, FrcReset, FrcReadTCPSpeed, each holding its value as `_0`."""
    @property
    def packet_name(self) -> str:
        """The packet name (read-only)."""
    @property
    def error_id(self) -> int:
        """The error id (read-only)."""
    @final
    class FrcInitialize(CommandResponse):
        """The FrcInitialize variant of CommandResponse, holding a FrcInitializeResponse as `_0`."""
        def __new__(cls, _0: FrcInitializeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcInitializeResponse: ...
        @property
        def _0(self) -> FrcInitializeResponse:
            """The  0 (read-only)."""
    @final
    class FrcAbort(CommandResponse):
        """The FrcAbort variant of CommandResponse, holding a FrcAbortResponse as `_0`."""
        def __new__(cls, _0: FrcAbortResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcAbortResponse: ...
        @property
        def _0(self) -> FrcAbortResponse:
            """The  0 (read-only)."""
    @final
    class FrcPause(CommandResponse):
        """The FrcPause variant of CommandResponse, holding a FrcPauseResponse as `_0`."""
        def __new__(cls, _0: FrcPauseResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcPauseResponse: ...
        @property
        def _0(self) -> FrcPauseResponse:
            """The  0 (read-only)."""
    @final
    class FrcContinue(CommandResponse):
        """The FrcContinue variant of CommandResponse, holding a FrcContinueResponse as `_0`."""
        def __new__(cls, _0: FrcContinueResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcContinueResponse: ...
        @property
        def _0(self) -> FrcContinueResponse:
            """The  0 (read-only)."""
    @final
    class FrcReadError(CommandResponse):
        """The FrcReadError variant of CommandResponse, holding a FrcReadErrorResponse as `_0`."""
        def __new__(cls, _0: FrcReadErrorResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadErrorResponse: ...
        @property
        def _0(self) -> FrcReadErrorResponse:
            """The  0 (read-only)."""
    @final
    class FrcSetUFrameUTool(CommandResponse):
        """The FrcSetUFrameUTool variant of CommandResponse, holding a FrcSetUFrameUToolResponse as `_0`."""
        def __new__(cls, _0: FrcSetUFrameUToolResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUFrameUToolResponse: ...
        @property
        def _0(self) -> FrcSetUFrameUToolResponse:
            """The  0 (read-only)."""
    @final
    class FrcGetUFrameUTool(CommandResponse):
        """The FrcGetUFrameUTool variant of CommandResponse, holding a FrcGetUFrameUToolResponse as `_0`."""
        def __new__(cls, _0: FrcGetUFrameUToolResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcGetUFrameUToolResponse: ...
        @property
        def _0(self) -> FrcGetUFrameUToolResponse:
            """The  0 (read-only)."""
    @final
    class FrcGetStatus(CommandResponse):
        """The FrcGetStatus variant of CommandResponse, holding a FrcGetStatusResponse as `_0`."""
        def __new__(cls, _0: FrcGetStatusResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcGetStatusResponse: ...
        @property
        def _0(self) -> FrcGetStatusResponse:
            """The  0 (read-only)."""
    @final
    class FrcReadUFrameData(CommandResponse):
        """The FrcReadUFrameData variant of CommandResponse, holding a FrcReadUFrameDataResponse as `_0`."""
        def __new__(cls, _0: FrcReadUFrameDataResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadUFrameDataResponse: ...
        @property
        def _0(self) -> FrcReadUFrameDataResponse:
            """The  0 (read-only)."""
    @final
    class FrcWriteUFrameData(CommandResponse):
        """The FrcWriteUFrameData variant of CommandResponse, holding a FrcWriteUFrameDataResponse as `_0`."""
        def __new__(cls, _0: FrcWriteUFrameDataResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteUFrameDataResponse: ...
        @property
        def _0(self) -> FrcWriteUFrameDataResponse:
            """The  0 (read-only)."""
    @final
    class FrcReadUToolData(CommandResponse):
        """The FrcReadUToolData variant of CommandResponse, holding a FrcReadUToolDataResponse as `_0`."""
        def __new__(cls, _0: FrcReadUToolDataResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadUToolDataResponse: ...
        @property
        def _0(self) -> FrcReadUToolDataResponse:
            """The  0 (read-only)."""
    @final
    class FrcWriteUToolData(CommandResponse):
        """The FrcWriteUToolData variant of CommandResponse, holding a FrcWriteUToolDataResponse as `_0`."""
        def __new__(cls, _0: FrcWriteUToolDataResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteUToolDataResponse: ...
        @property
        def _0(self) -> FrcWriteUToolDataResponse:
            """The  0 (read-only)."""
    @final
    class FrcReadDIN(CommandResponse):
        """The FrcReadDIN variant of CommandResponse, holding a FrcReadDINResponse as `_0`."""
        def __new__(cls, _0: FrcReadDINResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadDINResponse: ...
        @property
        def _0(self) -> FrcReadDINResponse:
            """The  0 (read-only)."""
    @final
    class FrcReadCartesianPosition(CommandResponse):
        """The FrcReadCartesianPosition variant of CommandResponse, holding a FrcReadCartesianPositionResponse as `_0`."""
        def __new__(cls, _0: FrcReadCartesianPositionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadCartesianPositionResponse: ...
        @property
        def _0(self) -> FrcReadCartesianPositionResponse:
            """The  0 (read-only)."""
    @final
    class FrcWriteDOUT(CommandResponse):
        """The FrcWriteDOUT variant of CommandResponse, holding a FrcWriteDOUTResponse as `_0`."""
        def __new__(cls, _0: FrcWriteDOUTResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteDOUTResponse: ...
        @property
        def _0(self) -> FrcWriteDOUTResponse:
            """The  0 (read-only)."""
    @final
    class FrcReadJointAngles(CommandResponse):
        """The FrcReadJointAngles variant of CommandResponse, holding a FrcReadJointAnglesResponse as `_0`."""
        def __new__(cls, _0: FrcReadJointAnglesResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadJointAnglesResponse: ...
        @property
        def _0(self) -> FrcReadJointAnglesResponse:
            """The  0 (read-only)."""
    @final
    class FrcSetOverRide(CommandResponse):
        """The FrcSetOverRide variant of CommandResponse, holding a FrcSetOverRideResponse as `_0`."""
        def __new__(cls, _0: FrcSetOverRideResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetOverRideResponse: ...
        @property
        def _0(self) -> FrcSetOverRideResponse:
            """The  0 (read-only)."""
    @final
    class FrcReadPositionRegister(CommandResponse):
        """The FrcReadPositionRegister variant of CommandResponse, holding a FrcReadPositionRegisterResponse as `_0`."""
        def __new__(cls, _0: FrcReadPositionRegisterResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadPositionRegisterResponse: ...
        @property
        def _0(self) -> FrcReadPositionRegisterResponse:
            """The  0 (read-only)."""
    @final
    class FrcWritePositionRegister(CommandResponse):
        """The FrcWritePositionRegister variant of CommandResponse, holding a FrcWritePositionRegisterResponse as `_0`."""
        def __new__(cls, _0: FrcWritePositionRegisterResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWritePositionRegisterResponse: ...
        @property
        def _0(self) -> FrcWritePositionRegisterResponse:
            """The  0 (read-only)."""
    @final
    class FrcReset(CommandResponse):
        """The FrcReset variant of CommandResponse, holding a FrcResetResponse as `_0`."""
        def __new__(cls, _0: FrcResetResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcResetResponse: ...
        @property
        def _0(self) -> FrcResetResponse:
            """The  0 (read-only)."""
    @final
    class FrcReadTCPSpeed(CommandResponse):
        """The FrcReadTCPSpeed variant of CommandResponse, holding a FrcReadTCPSpeedResponse as `_0`."""
        def __new__(cls, _0: FrcReadTCPSpeedResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadTCPSpeedResponse: ...
        @property
        def _0(self) -> FrcReadTCPSpeedResponse:
            """The  0 (read-only)."""

@final
class FrcConnect:
    """An RMI request; the controller answers it with FrcConnectResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcConnect:
        """The FrcConnect a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcConnectResponse]:
        """The class that answers this one, FrcConnectResponse."""

@final
class FrcConnectResponse:
    """The controller's answer to FrcConnect."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcConnectResponse:
        """The FrcConnectResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcConnect]:
        """The class that answers this one, FrcConnect."""
    @property
    def error_id(self) -> int:
        """The error id (read-only)."""
    @property
    def port_number(self) -> int:
        """The port number (read-only)."""
    @property
    def major_version(self) -> int:
        """The major version (read-only)."""
    @property
    def minor_version(self) -> int:
        """The minor version (read-only)."""

@final
class FrcDisconnect:
    """An RMI request; the controller answers it with FrcDisconnectResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcDisconnect:
        """The FrcDisconnect a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcDisconnectResponse]:
        """The class that answers this one, FrcDisconnectResponse."""

@final
class FrcDisconnectResponse:
    """The controller's answer to FrcDisconnect."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcDisconnectResponse:
        """The FrcDisconnectResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcDisconnect]:
        """The class that answers this one, FrcDisconnect."""
    @property
    def error_id(self) -> int:
        """The error id (read-only)."""

@final
class FrcTerminateResponse:
    """The FrcTerminateResponse class."""
    def __new__(cls) -> Self: ...

@final
class FrcSystemFaultResponse:
    """The FrcSystemFaultResponse class."""
    @property
    def sequence_id(self) -> int:
        """The sequence id (read-only)."""

@disjoint_base
class Communication:
    """One of the variant classes FrcConnect, FrcDisconnect, each holding its value as `_0`."""
    @property
    def packet_name(self) -> str:
        """The packet name (read-only)."""
    @final
    class FrcConnect(Communication):
        """The FrcConnect variant of Communication, holding a FrcConnect as `_0`."""
        def __new__(cls, _0: FrcConnect) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcConnect: ...
        @property
        def _0(self) -> FrcConnect:
            """The  0 (read-only)."""
    @final
    class FrcDisconnect(Communication):
        """The FrcDisconnect variant of Communication, holding a FrcDisconnect as `_0`."""
        def __new__(cls, _0: FrcDisconnect) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcDisconnect: ...
        @property
        def _0(self) -> FrcDisconnect:
            """The  0 (read-only)."""

@disjoint_base
class CommunicationResponse:
    """One of the variant classes FrcConnect, FrcDisconnect, FrcTerminate, FrcSystemFault, each holding its value as `_0`."""
    @property
    def packet_name(self) -> str:
        """The packet name (read-only)."""
    @property
    def error_id(self) -> int:
        """The error id (read-only)."""
    @final
    class FrcConnect(CommunicationResponse):
        """The FrcConnect variant of CommunicationResponse, holding a FrcConnectResponse as `_0`."""
        def __new__(cls, _0: FrcConnectResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcConnectResponse: ...
        @property
        def _0(self) -> FrcConnectResponse:
            """The  0 (read-only)."""
    @final
    class FrcDisconnect(CommunicationResponse):
        """The FrcDisconnect variant of CommunicationResponse, holding a FrcDisconnectResponse as `_0`."""
        def __new__(cls, _0: FrcDisconnectResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcDisconnectResponse: ...
        @property
        def _0(self) -> FrcDisconnectResponse:
            """The  0 (read-only)."""
    @final
    class FrcTerminate(CommunicationResponse):
        """The FrcTerminate variant of CommunicationResponse, holding a FrcTerminateResponse as `_0`."""
        def __new__(cls, _0: FrcTerminateResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcTerminateResponse: ...
        @property
        def _0(self) -> FrcTerminateResponse:
            """The  0 (read-only)."""
    @final
    class FrcSystemFault(CommunicationResponse):
        """The FrcSystemFault variant of CommunicationResponse, holding a FrcSystemFaultResponse as `_0`."""
        def __new__(cls, _0: FrcSystemFaultResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSystemFaultResponse: ...
        @property
        def _0(self) -> FrcSystemFaultResponse:
            """The  0 (read-only)."""

@final
class FrcWaitTime:
    """An RMI request; the controller answers it with FrcWaitTimeResponse."""
    def __new__(cls, time: float) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWaitTime:
        """The FrcWaitTime a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWaitTimeResponse]:
        """The class that answers this one, FrcWaitTimeResponse."""
    @property
    def time(self) -> float:
        """The time."""
    @time.setter
    def time(self, value: float, /) -> None: ...

@final
class FrcWaitTimeResponse:
    """The controller's answer to FrcWaitTime."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWaitTimeResponse:
        """The FrcWaitTimeResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWaitTime]:
        """The class that answers this one, FrcWaitTime."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcWaitDIN:
    """An RMI request; the controller answers it with FrcWaitDINResponse."""
    def __new__(cls, port_number: int, port_value: OnOff) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWaitDIN:
        """The FrcWaitDIN a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWaitDINResponse]:
        """The class that answers this one, FrcWaitDINResponse."""
    @property
    def port_number(self) -> int:
        """The port number."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...
    @property
    def port_value(self) -> OnOff:
        """The port value."""
    @port_value.setter
    def port_value(self, value: OnOff, /) -> None: ...

@final
class FrcWaitDINResponse:
    """The controller's answer to FrcWaitDIN."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWaitDINResponse:
        """The FrcWaitDINResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWaitDIN]:
        """The class that answers this one, FrcWaitDIN."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcSetUTool:
    """An RMI request; the controller answers it with FrcSetUToolResponse."""
    def __new__(cls, tool_number: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetUTool:
        """The FrcSetUTool a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUToolResponse]:
        """The class that answers this one, FrcSetUToolResponse."""
    @property
    def tool_number(self) -> int:
        """The tool number."""
    @tool_number.setter
    def tool_number(self, value: int, /) -> None: ...

@final
class FrcSetUToolResponse:
    """The controller's answer to FrcSetUTool."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetUToolResponse:
        """The FrcSetUToolResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUTool]:
        """The class that answers this one, FrcSetUTool."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcSetUFrame:
    """An RMI request; the controller answers it with FrcSetUFrameResponse."""
    def __new__(cls, frame_number: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetUFrame:
        """The FrcSetUFrame a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUFrameResponse]:
        """The class that answers this one, FrcSetUFrameResponse."""
    @property
    def frame_number(self) -> int:
        """The frame number."""
    @frame_number.setter
    def frame_number(self, value: int, /) -> None: ...

@final
class FrcSetUFrameResponse:
    """The controller's answer to FrcSetUFrame."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetUFrameResponse:
        """The FrcSetUFrameResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUFrame]:
        """The class that answers this one, FrcSetUFrame."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcSetPayLoad:
    """An RMI request; the controller answers it with FrcSetPayLoadResponse."""
    def __new__(cls, schedule_number: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetPayLoad:
        """The FrcSetPayLoad a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetPayLoadResponse]:
        """The class that answers this one, FrcSetPayLoadResponse."""
    @property
    def schedule_number(self) -> int:
        """The schedule number."""
    @schedule_number.setter
    def schedule_number(self, value: int, /) -> None: ...

@final
class FrcSetPayLoadResponse:
    """The controller's answer to FrcSetPayLoad."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetPayLoadResponse:
        """The FrcSetPayLoadResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetPayLoad]:
        """The class that answers this one, FrcSetPayLoad."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcLinearRelativeJRep:
    """An RMI request; the controller answers it with FrcLinearRelativeJRepResponse."""
    def __new__(cls, joint_angles: JointAngles, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcLinearRelativeJRep:
        """The FrcLinearRelativeJRep a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearRelativeJRepResponse]:
        """The class that answers this one, FrcLinearRelativeJRepResponse."""
    @property
    def joint_angles(self) -> JointAngles:
        """The joint angles."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def alim(self) -> int | None:
        """The alim."""
    @alim.setter
    def alim(self, value: int | None, /) -> None: ...
    @property
    def alim_reg(self) -> int | None:
        """The alim reg."""
    @alim_reg.setter
    def alim_reg(self, value: int | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...
    @property
    def wrist_joint(self) -> bool:
        """The wrist joint."""
    @wrist_joint.setter
    def wrist_joint(self, value: bool, /) -> None: ...
    @property
    def mrot(self) -> bool:
        """The mrot."""
    @mrot.setter
    def mrot(self, value: bool, /) -> None: ...

@final
class FrcLinearRelativeJRepResponse:
    """The controller's answer to FrcLinearRelativeJRep."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcLinearRelativeJRepResponse:
        """The FrcLinearRelativeJRepResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearRelativeJRep]:
        """The class that answers this one, FrcLinearRelativeJRep."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcLinearRelative:
    """An RMI request; the controller answers it with FrcLinearRelativeResponse."""
    def __new__(cls, configuration: Configuration, position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcLinearRelative:
        """The FrcLinearRelative a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearRelativeResponse]:
        """The class that answers this one, FrcLinearRelativeResponse."""
    @property
    def configuration(self) -> Configuration:
        """The configuration."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The position."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def alim(self) -> int | None:
        """The alim."""
    @alim.setter
    def alim(self, value: int | None, /) -> None: ...
    @property
    def alim_reg(self) -> int | None:
        """The alim reg."""
    @alim_reg.setter
    def alim_reg(self, value: int | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...
    @property
    def wrist_joint(self) -> bool:
        """The wrist joint."""
    @wrist_joint.setter
    def wrist_joint(self, value: bool, /) -> None: ...
    @property
    def mrot(self) -> bool:
        """The mrot."""
    @mrot.setter
    def mrot(self, value: bool, /) -> None: ...

@final
class FrcLinearRelativeResponse:
    """The controller's answer to FrcLinearRelative."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcLinearRelativeResponse:
        """The FrcLinearRelativeResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearRelative]:
        """The class that answers this one, FrcLinearRelative."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcLinearMotionJRep:
    """An RMI request; the controller answers it with FrcLinearMotionJRepResponse."""
    def __new__(cls, joint_angles: JointAngles, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcLinearMotionJRep:
        """The FrcLinearMotionJRep a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearMotionJRepResponse]:
        """The class that answers this one, FrcLinearMotionJRepResponse."""
    @property
    def joint_angles(self) -> JointAngles:
        """The joint angles."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def coord(self) -> OnOff | None:
        """The coord."""
    @coord.setter
    def coord(self, value: OnOff | None, /) -> None: ...
    @property
    def alim(self) -> int | None:
        """The alim."""
    @alim.setter
    def alim(self, value: int | None, /) -> None: ...
    @property
    def alim_reg(self) -> int | None:
        """The alim reg."""
    @alim_reg.setter
    def alim_reg(self, value: int | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcLinearMotionJRepResponse:
    """The controller's answer to FrcLinearMotionJRep."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcLinearMotionJRepResponse:
        """The FrcLinearMotionJRepResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearMotionJRep]:
        """The class that answers this one, FrcLinearMotionJRep."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcLinearMotion:
    """An RMI request; the controller answers it with FrcLinearMotionResponse."""
    def __new__(cls, configuration: Configuration, position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcLinearMotion:
        """The FrcLinearMotion a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearMotionResponse]:
        """The class that answers this one, FrcLinearMotionResponse."""
    @property
    def configuration(self) -> Configuration:
        """The configuration."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The position."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def coord(self) -> OnOff | None:
        """The coord."""
    @coord.setter
    def coord(self, value: OnOff | None, /) -> None: ...
    @property
    def alim(self) -> int | None:
        """The alim."""
    @alim.setter
    def alim(self, value: int | None, /) -> None: ...
    @property
    def alim_reg(self) -> int | None:
        """The alim reg."""
    @alim_reg.setter
    def alim_reg(self, value: int | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcLinearMotionResponse:
    """The controller's answer to FrcLinearMotion."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcLinearMotionResponse:
        """The FrcLinearMotionResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearMotion]:
        """The class that answers this one, FrcLinearMotion."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcJointRelativeJRep:
    """An RMI request; the controller answers it with FrcJointRelativeJRepResponse."""
    def __new__(cls, joint_angles: JointAngles, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcJointRelativeJRep:
        """The FrcJointRelativeJRep a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointRelativeJRepResponse]:
        """The class that answers this one, FrcJointRelativeJRepResponse."""
    @property
    def joint_angles(self) -> JointAngles:
        """The joint angles."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcJointRelativeJRepResponse:
    """The controller's answer to FrcJointRelativeJRep."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcJointRelativeJRepResponse:
        """The FrcJointRelativeJRepResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointRelativeJRep]:
        """The class that answers this one, FrcJointRelativeJRep."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcJointRelative:
    """An RMI request; the controller answers it with FrcJointRelativeResponse."""
    def __new__(cls, configuration: Configuration, position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcJointRelative:
        """The FrcJointRelative a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointRelativeResponse]:
        """The class that answers this one, FrcJointRelativeResponse."""
    @property
    def configuration(self) -> Configuration:
        """The configuration."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The position."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcJointRelativeResponse:
    """The controller's answer to FrcJointRelative."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcJointRelativeResponse:
        """The FrcJointRelativeResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointRelative]:
        """The class that answers this one, FrcJointRelative."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcJointMotionJRep:
    """An RMI request; the controller answers it with FrcJointMotionJRepResponse."""
    def __new__(cls, joint_angles: JointAngles, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcJointMotionJRep:
        """The FrcJointMotionJRep a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointMotionJRepResponse]:
        """The class that answers this one, FrcJointMotionJRepResponse."""
    @property
    def joint_angles(self) -> JointAngles:
        """The joint angles."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcJointMotionJRepResponse:
    """The controller's answer to FrcJointMotionJRep."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcJointMotionJRepResponse:
        """The FrcJointMotionJRepResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointMotionJRep]:
        """The class that answers this one, FrcJointMotionJRep."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcJointMotion:
    """An RMI request; the controller answers it with FrcJointMotionResponse."""
    def __new__(cls, configuration: Configuration, position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcJointMotion:
        """The FrcJointMotion a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointMotionResponse]:
        """The class that answers this one, FrcJointMotionResponse."""
    @property
    def configuration(self) -> Configuration:
        """The configuration."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The position."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcJointMotionResponse:
    """The controller's answer to FrcJointMotion."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcJointMotionResponse:
        """The FrcJointMotionResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointMotion]:
        """The class that answers this one, FrcJointMotion."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcCircularRelative:
    """An RMI request; the controller answers it with FrcCircularRelativeResponse."""
    def __new__(cls, configuration: Configuration, position: Position, via_configuration: Configuration, via_position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcCircularRelative:
        """The FrcCircularRelative a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCircularRelativeResponse]:
        """The class that answers this one, FrcCircularRelativeResponse."""
    @property
    def configuration(self) -> Configuration:
        """The configuration."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The position."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def via_configuration(self) -> Configuration:
        """The via configuration."""
    @via_configuration.setter
    def via_configuration(self, value: Configuration, /) -> None: ...
    @property
    def via_position(self) -> Position:
        """The via position."""
    @via_position.setter
    def via_position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...
    @property
    def wrist_joint(self) -> bool:
        """The wrist joint."""
    @wrist_joint.setter
    def wrist_joint(self, value: bool, /) -> None: ...
    @property
    def mrot(self) -> bool:
        """The mrot."""
    @mrot.setter
    def mrot(self, value: bool, /) -> None: ...

@final
class FrcCircularRelativeResponse:
    """The controller's answer to FrcCircularRelative."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcCircularRelativeResponse:
        """The FrcCircularRelativeResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCircularRelative]:
        """The class that answers this one, FrcCircularRelative."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcCircularMotion:
    """An RMI request; the controller answers it with FrcCircularMotionResponse."""
    def __new__(cls, configuration: Configuration, position: Position, via_configuration: Configuration, via_position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcCircularMotion:
        """The FrcCircularMotion a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCircularMotionResponse]:
        """The class that answers this one, FrcCircularMotionResponse."""
    @property
    def configuration(self) -> Configuration:
        """The configuration."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The position."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def via_configuration(self) -> Configuration:
        """The via configuration."""
    @via_configuration.setter
    def via_configuration(self, value: Configuration, /) -> None: ...
    @property
    def via_position(self) -> Position:
        """The via position."""
    @via_position.setter
    def via_position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The speed type."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The speed."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The term type."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The term value."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The accel override."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """The lcb."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The no blend."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...
    @property
    def wrist_joint(self) -> bool:
        """The wrist joint."""
    @wrist_joint.setter
    def wrist_joint(self, value: bool, /) -> None: ...
    @property
    def mrot(self) -> bool:
        """The mrot."""
    @mrot.setter
    def mrot(self, value: bool, /) -> None: ...

@final
class FrcCircularMotionResponse:
    """The controller's answer to FrcCircularMotion."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcCircularMotionResponse:
        """The FrcCircularMotionResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCircularMotion]:
        """The class that answers this one, FrcCircularMotion."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcCall:
    """An RMI request; the controller answers it with FrcCallResponse."""
    def __new__(cls, program_name: str) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request as the packet that send writes."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcCall:
        """The FrcCall a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCallResponse]:
        """The class that answers this one, FrcCallResponse."""
    @property
    def program_name(self) -> str:
        """The program name."""
    @program_name.setter
    def program_name(self, value: str, /) -> None: ...

@final
class FrcCallResponse:
    """The controller's answer to FrcCall."""
    def into_response_packet(self) -> ResponsePacket:
        """This response as the packet the controller sent."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcCallResponse:
        """The FrcCallResponse a packet holds (ValueError for another packet)."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCall]:
        """The class that answers this one, FrcCall."""
    @property
    def error_id(self) -> int:
        """The error id."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The sequence id."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@disjoint_base
class Instruction:
    """One of the variant classes FrcWaitDIN, FrcSetUFrame, FrcSetUTool, FrcWaitTime, FrcSetPayLoad, FrcCall, FrcLinearMotion, FrcLinearRelative, FrcLinearRelativeJRep, FrcJointMotion, FrcJointRelative, FrcCircularMotion, FrcCircularRelative, FrcJointMotionJRep, FrcJointRelativeJRep, FrcLinearMotionJRep, each holding its value as `_0`."""
    @property
    def packet_name(self) -> str:
        """The packet name (read-only)."""
    @final
    class FrcWaitDIN(Instruction):
        """The FrcWaitDIN variant of Instruction, holding a FrcWaitDIN as `_0`."""
        def __new__(cls, _0: FrcWaitDIN) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWaitDIN: ...
        @property
        def _0(self) -> FrcWaitDIN:
            """The  0 (read-only)."""
    @final
    class FrcSetUFrame(Instruction):
        """The FrcSetUFrame variant of Instruction, holding a FrcSetUFrame as `_0`."""
        def __new__(cls, _0: FrcSetUFrame) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUFrame: ...
        @property
        def _0(self) -> FrcSetUFrame:
            """The  0 (read-only)."""
    @final
    class FrcSetUTool(Instruction):
        """The FrcSetUTool variant of Instruction, holding a FrcSetUTool as `_0`."""
        def __new__(cls, _0: FrcSetUTool) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUTool: ...
        @property
        def _0(self) -> FrcSetUTool:
            """The  0 (read-only)."""
    @final
    class FrcWaitTime(Instruction):
        """The FrcWaitTime variant of Instruction, holding a FrcWaitTime as `_0`."""
        def __new__(cls, _0: FrcWaitTime) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWaitTime: ...
        @property
        def _0(self) -> FrcWaitTime:
            """The  0 (read-only)."""
    @final
    class FrcSetPayLoad(Instruction):
        """The FrcSetPayLoad variant of Instruction, holding a FrcSetPayLoad as `_0`."""
        def __new__(cls, _0: FrcSetPayLoad) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetPayLoad: ...
        @property
        def _0(self) -> FrcSetPayLoad:
            """The  0 (read-only)."""
    @final
    class FrcCall(Instruction):
        """The FrcCall variant of Instruction, holding a FrcCall as `_0`."""
        def __new__(cls, _0: FrcCall) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCall: ...
        @property
        def _0(self) -> FrcCall:
            """The  0 (read-only)."""
    @final
    class FrcLinearMotion(Instruction):
        """The FrcLinearMotion variant of Instruction, holding a FrcLinearMotion as `_0`."""
        def __new__(cls, _0: FrcLinearMotion) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearMotion: ...
        @property
        def _0(self) -> FrcLinearMotion:
            """The  0 (read-only)."""
    @final
    class FrcLinearRelative(Instruction):
        """The FrcLinearRelative variant of Instruction, holding a FrcLinearRelative as `_0`."""
        def __new__(cls, _0: FrcLinearRelative) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearRelative: ...
        @property
        def _0(self) -> FrcLinearRelative:
            """The  0 (read-only)."""
    @final
    class FrcLinearRelativeJRep(Instruction):
        """The FrcLinearRelativeJRep variant of Instruction, holding a FrcLinearRelativeJRep as `_0`."""
        def __new__(cls, _0: FrcLinearRelativeJRep) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearRelativeJRep: ...
        @property
        def _0(self) -> FrcLinearRelativeJRep:
            """The  0 (read-only)."""
    @final
    class FrcJointMotion(Instruction):
        """The FrcJointMotion variant of Instruction, holding a FrcJointMotion as `_0`."""
        def __new__(cls, _0: FrcJointMotion) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointMotion: ...
        @property
        def _0(self) -> FrcJointMotion:
            """The  0 (read-only)."""
    @final
    class FrcJointRelative(Instruction):
        """The FrcJointRelative variant of Instruction, holding a FrcJointRelative as `_0`."""
        def __new__(cls, _0: FrcJointRelative) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointRelative: ...
        @property
        def _0(self) -> FrcJointRelative:
            """The  0 (read-only)."""
    @final
    class FrcCircularMotion(Instruction):
        """The FrcCircularMotion variant of Instruction, holding a FrcCircularMotion as `_0`."""
        def __new__(cls, _0: FrcCircularMotion) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCircularMotion: ...
        @property
        def _0(self) -> FrcCircularMotion:
            """The  0 (read-only)."""
    @final
    class FrcCircularRelative(Instruction):
        """The FrcCircularRelative variant of Instruction, holding a FrcCircularRelative as `_0`."""
        def __new__(cls, _0: FrcCircularRelative) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCircularRelative: ...
        @property
        def _0(self) -> FrcCircularRelative:
            """The  0 (read-only)."""
    @final
    class FrcJointMotionJRep(Instruction):
        """The FrcJointMotionJRep variant of Instruction, holding a FrcJointMotionJRep as `_0`."""
        def __new__(cls, _0: FrcJointMotionJRep) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointMotionJRep: ...
        @property
        def _0(self) -> FrcJointMotionJRep:
            """The  0 (read-only)."""
    @final
    class FrcJointRelativeJRep(Instruction):
        """The FrcJointRelativeJRep variant of Instruction, holding a FrcJointRelativeJRep as `_0`."""
        def __new__(cls, _0: FrcJointRelativeJRep) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointRelativeJRep: ...
        @property
        def _0(self) -> FrcJointRelativeJRep:
            """The  0 (read-only)."""
    @final
    class FrcLinearMotionJRep(Instruction):
        """The FrcLinearMotionJRep variant of Instruction, holding a FrcLinearMotionJRep as `_0`."""
        def __new__(cls, _0: FrcLinearMotionJRep) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearMotionJRep: ...
        @property
        def _0(self) -> FrcLinearMotionJRep:
            """The  0 (read-only)."""

@disjoint_base
class InstructionResponse:
    """One of the variant classes FrcWaitDIN, FrcSetUFrame, FrcSetUTool, FrcWaitTime, FrcSetPayLoad, FrcCall, FrcLinearMotion, FrcLinearRelative, FrcLinearRelativeJRep, FrcJointMotion, FrcJointRelative, FrcCircularMotion, FrcCircularRelative, FrcJointMotionJRep, FrcJointRelativeJRep, FrcLinearMotionJRep, each holding its value as `_0`."""
    @property
    def sequence_id(self) -> int:
        """The sequence id (read-only)."""
    @property
    def error_id(self) -> int:
        """The error id (read-only)."""
    @property
    def packet_name(self) -> str:
        """The packet name (read-only)."""
    @final
    class FrcWaitDIN(InstructionResponse):
        """The FrcWaitDIN variant of InstructionResponse, holding a FrcWaitDINResponse as `_0`."""
        def __new__(cls, _0: FrcWaitDINResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWaitDINResponse: ...
        @property
        def _0(self) -> FrcWaitDINResponse:
            """The  0 (read-only)."""
    @final
    class FrcSetUFrame(InstructionResponse):
        """The FrcSetUFrame variant of InstructionResponse, holding a FrcSetUFrameResponse as `_0`."""
        def __new__(cls, _0: FrcSetUFrameResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUFrameResponse: ...
        @property
        def _0(self) -> FrcSetUFrameResponse:
            """The  0 (read-only)."""
    @final
    class FrcSetUTool(InstructionResponse):
        """The FrcSetUTool variant of InstructionResponse, holding a FrcSetUToolResponse as `_0`."""
        def __new__(cls, _0: FrcSetUToolResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUToolResponse: ...
        @property
        def _0(self) -> FrcSetUToolResponse:
            """The  0 (read-only)."""
    @final
    class FrcWaitTime(InstructionResponse):
        """The FrcWaitTime variant of InstructionResponse, holding a FrcWaitTimeResponse as `_0`."""
        def __new__(cls, _0: FrcWaitTimeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWaitTimeResponse: ...
        @property
        def _0(self) -> FrcWaitTimeResponse:
            """The  0 (read-only)."""
    @final
    class FrcSetPayLoad(InstructionResponse):
        """The FrcSetPayLoad variant of InstructionResponse, holding a FrcSetPayLoadResponse as `_0`."""
        def __new__(cls, _0: FrcSetPayLoadResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetPayLoadResponse: ...
        @property
        def _0(self) -> FrcSetPayLoadResponse:
            """The  0 (read-only)."""
    @final
    class FrcCall(InstructionResponse):
        """The FrcCall variant of InstructionResponse, holding a FrcCallResponse as `_0`."""
        def __new__(cls, _0: FrcCallResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCallResponse: ...
        @property
        def _0(self) -> FrcCallResponse:
            """The  0 (read-only)."""
    @final
    class FrcLinearMotion(InstructionResponse):
        """The FrcLinearMotion variant of InstructionResponse, holding a FrcLinearMotionResponse as `_0`."""
        def __new__(cls, _0: FrcLinearMotionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearMotionResponse: ...
        @property
        def _0(self) -> FrcLinearMotionResponse:
            """The  0 (read-only)."""
    @final
    class FrcLinearRelative(InstructionResponse):
        """The FrcLinearRelative variant of InstructionResponse, holding a FrcLinearRelativeResponse as `_0`."""
        def __new__(cls, _0: FrcLinearRelativeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearRelativeResponse: ...
        @property
        def _0(self) -> FrcLinearRelativeResponse:
            """The  0 (read-only)."""
    @final
    class FrcLinearRelativeJRep(InstructionResponse):
        """The FrcLinearRelativeJRep variant of InstructionResponse, holding a FrcLinearRelativeJRepResponse as `_0`."""
        def __new__(cls, _0: FrcLinearRelativeJRepResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearRelativeJRepResponse: ...
        @property
        def _0(self) -> FrcLinearRelativeJRepResponse:
            """The  0 (read-only)."""
    @final
    class FrcJointMotion(InstructionResponse):
        """The FrcJointMotion variant of InstructionResponse, holding a FrcJointMotionResponse as `_0`."""
        def __new__(cls, _0: FrcJointMotionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointMotionResponse: ...
        @property
        def _0(self) -> FrcJointMotionResponse:
            """The  0 (read-only)."""
    @final
    class FrcJointRelative(InstructionResponse):
        """The FrcJointRelative variant of InstructionResponse, holding a FrcJointRelativeResponse as `_0`."""
        def __new__(cls, _0: FrcJointRelativeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointRelativeResponse: ...
        @property
        def _0(self) -> FrcJointRelativeResponse:
            """The  0 (read-only)."""
    @final
    class FrcCircularMotion(InstructionResponse):
        """The FrcCircularMotion variant of InstructionResponse, holding a FrcCircularMotionResponse as `_0`."""
        def __new__(cls, _0: FrcCircularMotionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCircularMotionResponse: ...
        @property
        def _0(self) -> FrcCircularMotionResponse:
            """The  0 (read-only)."""
    @final
    class FrcCircularRelative(InstructionResponse):
        """The FrcCircularRelative variant of InstructionResponse, holding a FrcCircularRelativeResponse as `_0`."""
        def __new__(cls, _0: FrcCircularRelativeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCircularRelativeResponse: ...
        @property
        def _0(self) -> FrcCircularRelativeResponse:
            """The  0 (read-only)."""
    @final
    class FrcJointMotionJRep(InstructionResponse):
        """The FrcJointMotionJRep variant of InstructionResponse, holding a FrcJointMotionJRepResponse as `_0`."""
        def __new__(cls, _0: FrcJointMotionJRepResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointMotionJRepResponse: ...
        @property
        def _0(self) -> FrcJointMotionJRepResponse:
            """The  0 (read-only)."""
    @final
    class FrcJointRelativeJRep(InstructionResponse):
        """The FrcJointRelativeJRep variant of InstructionResponse, holding a FrcJointRelativeJRepResponse as `_0`."""
        def __new__(cls, _0: FrcJointRelativeJRepResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointRelativeJRepResponse: ...
        @property
        def _0(self) -> FrcJointRelativeJRepResponse:
            """The  0 (read-only)."""
    @final
    class FrcLinearMotionJRep(InstructionResponse):
        """The FrcLinearMotionJRep variant of InstructionResponse, holding a FrcLinearMotionJRepResponse as `_0`."""
        def __new__(cls, _0: FrcLinearMotionJRepResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearMotionJRepResponse: ...
        @property
        def _0(self) -> FrcLinearMotionJRepResponse:
            """The  0 (read-only)."""

@final
class OnOff:
    """An enumeration: ON, OFF."""
    ON: ClassVar[OnOff]
    OFF: ClassVar[OnOff]

@final
class ApplicationType:
    """An enumeration: Handling, Arc, Spot, Dispense."""
    Handling: ClassVar[ApplicationType]
    Arc: ClassVar[ApplicationType]
    Spot: ClassVar[ApplicationType]
    Dispense: ClassVar[ApplicationType]

@final
class PalletizingMode:
    """An enumeration: ZERODN, ZEROUP, PSPIDN, PSPIUP, MSPIDN, MSPIUP."""
    ZERODN: ClassVar[PalletizingMode]
    ZEROUP: ClassVar[PalletizingMode]
    PSPIDN: ClassVar[PalletizingMode]
    PSPIUP: ClassVar[PalletizingMode]
    MSPIDN: ClassVar[PalletizingMode]
    MSPIUP: ClassVar[PalletizingMode]

@final
class FrameData:
    """The FrameData class."""

@final
class Configuration:
    """The Configuration class."""

@final
class Position:
    """The Position class."""

@final
class JointAngles:
    """The JointAngles class."""
    def __new__(cls, format: JointFormat, template: JointTemplate, j1: float, j2: float, j3: float, j4: float, j5: float, j6: float, j7: float = 0.0, j8: float = 0.0, j9: float = 0.0) -> Self: ...
    def as_array(self) -> list[float]:
        """As array: gives list[float]."""
    @property
    def j1(self) -> float:
        """The j1."""
    @j1.setter
    def j1(self, value: float, /) -> None: ...
    @property
    def j2(self) -> float:
        """The j2."""
    @j2.setter
    def j2(self, value: float, /) -> None: ...
    @property
    def j3(self) -> float:
        """The j3."""
    @j3.setter
    def j3(self, value: float, /) -> None: ...
    @property
    def j4(self) -> float:
        """The j4."""
    @j4.setter
    def j4(self, value: float, /) -> None: ...
    @property
    def j5(self) -> float:
        """The j5."""
    @j5.setter
    def j5(self, value: float, /) -> None: ...
    @property
    def j6(self) -> float:
        """The j6."""
    @j6.setter
    def j6(self, value: float, /) -> None: ...
    @property
    def j7(self) -> float:
        """The j7."""
    @j7.setter
    def j7(self, value: float, /) -> None: ...
    @property
    def j8(self) -> float:
        """The j8."""
    @j8.setter
    def j8(self, value: float, /) -> None: ...
    @property
    def j9(self) -> float:
        """The j9."""
    @j9.setter
    def j9(self, value: float, /) -> None: ...

@final
class LcbType:
    """An enumeration: TB, DB, TA."""
    TB: ClassVar[LcbType]
    DB: ClassVar[LcbType]
    TA: ClassVar[LcbType]

@final
class PortType:
    """An enumeration: DOUT, ROUT."""
    DOUT: ClassVar[PortType]
    ROUT: ClassVar[PortType]

@final
class LocalConditionBlock:
    """The LocalConditionBlock class."""
    @property
    def lcb_type(self) -> LcbType:
        """The lcb type."""
    @lcb_type.setter
    def lcb_type(self, value: LcbType, /) -> None: ...
    @property
    def lcb_value(self) -> int:
        """The lcb value."""
    @lcb_value.setter
    def lcb_value(self, value: int, /) -> None: ...
    @property
    def port_type(self) -> PortType:
        """The port type."""
    @port_type.setter
    def port_type(self, value: PortType, /) -> None: ...
    @property
    def port_number(self) -> int:
        """The port number."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...
    @property
    def port_value(self) -> OnOff:
        """The port value."""
    @port_value.setter
    def port_value(self, value: OnOff, /) -> None: ...

@final
class OffsetRegisterNumbers:
    """The OffsetRegisterNumbers class."""
    @property
    def offset(self) -> int | None:
        """The offset."""
    @offset.setter
    def offset(self, value: int | None, /) -> None: ...
    @property
    def vision_offset(self) -> int | None:
        """The vision offset."""
    @vision_offset.setter
    def vision_offset(self, value: int | None, /) -> None: ...
    @property
    def tool_offset(self) -> int | None:
        """The tool offset."""
    @tool_offset.setter
    def tool_offset(self, value: int | None, /) -> None: ...

@final
class TermType:
    """An enumeration: FINE, CNT, CR."""
    FINE: ClassVar[TermType]
    CNT: ClassVar[TermType]
    CR: ClassVar[TermType]

@final
class SpeedType:
    """Represents different types of speed measurements.

    This enum provides various units of speed that can be used
    to specify movement or duration in different contexts.

    # Variants

    * `MMSec` - Represents speed in millimeters per second (mm/sec).
    * `InchMin` - Represents speed in inches per second.
    * `Time` - Represents time in 0.1 second increments.
    * `MilliSeconds` - Represents time in milliseconds (0.001 seconds).
    """
    MMSec: ClassVar[SpeedType]
    InchMin: ClassVar[SpeedType]
    TimeSec: ClassVar[SpeedType]
    MilliSeconds: ClassVar[SpeedType]

@disjoint_base
class SendPacket:
    """One of the variant classes Communication, Command, Instruction, Never, each holding its value as `_0`."""
    @final
    class Communication(SendPacket):
        """The Communication variant of SendPacket, holding a Communication as `_0`."""
        def __new__(cls, _0: Communication) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> Communication: ...
        @property
        def _0(self) -> Communication:
            """The  0 (read-only)."""
    @final
    class Command(SendPacket):
        """The Command variant of SendPacket, holding a Command as `_0`."""
        def __new__(cls, _0: Command) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> Command: ...
        @property
        def _0(self) -> Command:
            """The  0 (read-only)."""
    @final
    class Instruction(SendPacket):
        """The Instruction variant of SendPacket, holding a Instruction as `_0`."""
        def __new__(cls, _0: Instruction) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> Instruction: ...
        @property
        def _0(self) -> Instruction:
            """The  0 (read-only)."""
    @final
    class Never(SendPacket):
        """The Never variant of SendPacket, holding a object as `_0`."""
        def __new__(cls, _0: object) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> object: ...
        @property
        def _0(self) -> object:
            """The  0 (read-only)."""

@disjoint_base
class ResponsePacket:
    """One of the variant classes Communication, Command, Instruction, Never, each holding its value as `_0`."""
    @final
    class Communication(ResponsePacket):
        """The Communication variant of ResponsePacket, holding a CommunicationResponse as `_0`."""
        def __new__(cls, _0: CommunicationResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> CommunicationResponse: ...
        @property
        def _0(self) -> CommunicationResponse:
            """The  0 (read-only)."""
    @final
    class Command(ResponsePacket):
        """The Command variant of ResponsePacket, holding a CommandResponse as `_0`."""
        def __new__(cls, _0: CommandResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> CommandResponse: ...
        @property
        def _0(self) -> CommandResponse:
            """The  0 (read-only)."""
    @final
    class Instruction(ResponsePacket):
        """The Instruction variant of ResponsePacket, holding a InstructionResponse as `_0`."""
        def __new__(cls, _0: InstructionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> InstructionResponse: ...
        @property
        def _0(self) -> InstructionResponse:
            """The  0 (read-only)."""
    @final
    class Never(ResponsePacket):
        """The Never variant of ResponsePacket, holding a object as `_0`."""
        def __new__(cls, _0: object) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> object: ...
        @property
        def _0(self) -> object:
            """The  0 (read-only)."""

@final
class SoftwareOptions:
    """An enumeration: R921, R792, R640, R904, R806."""
    R921: ClassVar[SoftwareOptions]
    R792: ClassVar[SoftwareOptions]
    R640: ClassVar[SoftwareOptions]
    R904: ClassVar[SoftwareOptions]
    R806: ClassVar[SoftwareOptions]
