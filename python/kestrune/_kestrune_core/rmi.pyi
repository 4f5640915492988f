# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
import ipaddress
import types
from typing import Any, Final, Generic, Protocol, Self, Sequence, TypeVar, final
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
_T_co = TypeVar("_T_co", covariant=True)

class _Request(Protocol[_R_co]):
    """What send takes: a request that gives its packet and the class of its response."""
    def into_send_packet(self) -> SendPacket:
        """The request in its SendPacket envelope."""
    @staticmethod
    def counterpart_typeinfo() -> type[_R_co]:
        """The class of the request's response."""

@final
class RmiDriver:
    """One RMI connection to one controller, carried by a runner thread of its own."""
    def __new__(cls, config: RmiDriverConfig) -> Self: ...
    def connect(self, thread_config: ThreadConfig | None = None) -> FrcConnectResponse:
        """Makes the handshake on port 16001, connects to the port the controller names and starts the runner thread; gives the controller's answer.

        Raises:
            OSError: the controller cannot be reached, or its handshake outlasts the configured `timeout_secs`.
            RuntimeError: the controller refuses the handshake or answers out of form ("Fanuc returned error#: ..."), or reports a major version below the expected one.
        """
    def disconnect(self) -> RmiHandle[FrcDisconnectResponse]:
        """Sends FRC_Disconnect ahead of the requests still queued and stops the runner thread; the handle gives the controller's answer.

        Raises:
            ConnectionError: "Fanuc appears to be disconnected" without a live connection.
        """
    def is_connected(self) -> bool:
        """Whether the connection is up and its runner alive."""
    def has_connection_errored(self) -> bool:
        """Whether the runner thread of the connection failed."""
    def version(self) -> tuple[int, int] | None:
        """The controller's RMI (major, minor) version from the handshake; None without a connection."""
    def send(self, packet: _Request[_R]) -> RmiHandle[_R]:
        """Queues a request for the runner thread; the handle gives the response of the request's response class.

        Raises:
            ConnectionError: "Fanuc appears to be disconnected" without a live connection.
        """
    def send_full_reset(self) -> RmiHandle[FrcResetResponse]:
        """Sends reset, abort and reset, each after the one before is answered; the handle is the last reset's.

        Raises:
            ConnectionError: "Fanuc appears to be disconnected" without a live connection.
        """

@final
class RmiDriverConfig:
    """Connection settings for an [`RmiDriver`]."""
    def __new__(cls, address: str | ipaddress.IPv4Address | ipaddress.IPv6Address, expected_major_version: int = 7, software_options: Sequence[SoftwareOptions] | None = None, buffer_cnt: int = 8, timeout_secs: float = 2.0) -> Self: ...
    @property
    def address(self) -> str:
        """The controller's IP address; set as text."""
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
    def software_options(self, value: Sequence[SoftwareOptions], /) -> None: ...
    @property
    def buffer_cnt(self) -> int:
        """Maximum number of requests in flight before sends are held back."""
    @buffer_cnt.setter
    def buffer_cnt(self, value: int, /) -> None: ...
    @property
    def timeout_secs(self) -> float:
        """Seconds the connect handshake's socket operations may take."""
    @timeout_secs.setter
    def timeout_secs(self, value: float, /) -> None: ...

@final
class RmiHandle(Generic[_T_co]):
    """A request sent to the controller: its response once the controller answers.

    Python cannot construct it: `RmiDriver.send`, `RmiDriver.disconnect`, `RmiDriver.send_full_reset` and `RmiHandleQueue.handles` give it.
    """
    def __class_getitem__(cls, key: Any) -> types.GenericAlias:
        """The class subscripted, as annotations write it."""
    def is_set(self) -> bool:
        """Whether the request has ended: its result or its error is in."""
    def get(self) -> _T_co:
        """The result now, or the request's error raised.

        Raises:
            RuntimeError: "Response has not been fulfilled yet" while the response is not in.
            RuntimeError: the controller's error ("Fanuc returned error#: ..."), a system fault, or an answer that does not fit.
            ConnectionError: "Fanuc appears to be disconnected": the connection is gone.
            UnicodeDecodeError: an answer that is not UTF-8.
            OSError: a socket failure.
        """
    def wait_timeout(self, timeout_secs: float) -> _T_co:
        """Waits at most `timeout_secs` seconds for the result and returns it, or raises the request's error.

        A negative or NaN `timeout_secs`, or one of 2^64 s or more, waits without bound; 0 checks without blocking.

        Raises:
            RuntimeError: "Operation timed out" when the response is not in by then (not TimeoutError).
            RuntimeError: the controller's error ("Fanuc returned error#: ..."), a system fault, or an answer that does not fit.
            ConnectionError: "Fanuc appears to be disconnected": the connection is gone.
            UnicodeDecodeError: an answer that is not UTF-8.
            OSError: a socket failure.
        """
    def wait(self) -> _T_co:
        """Waits for the result and returns it, or raises the request's error.

        Raises:
            RuntimeError: the controller's error ("Fanuc returned error#: ..."), a system fault, or an answer that does not fit.
            ConnectionError: "Fanuc appears to be disconnected": the connection is gone.
            UnicodeDecodeError: an answer that is not UTF-8.
            OSError: a socket failure.
        """
    def timestamp(self) -> float | None:
        """When the request ended, in seconds since the Unix epoch; None before that."""

@final
class RmiHandleQueue(Generic[_T]):
    """The handles of several requests of one response class, to wait on and read together."""
    def __new__(cls) -> Self: ...
    def __class_getitem__(cls, key: Any) -> types.GenericAlias:
        """The class subscripted, as annotations write it."""
    def push(self, handle: RmiHandle[_T]) -> None:
        """Appends a handle; its response class must be the queue's, which the first handle sets.

        Raises:
            TypeError: "Mismatched response handle types: ..." for a handle of another response class.
        """
    def packet_into_py(self, packet: ResponsePacket) -> _T:
        """The response of the queue's class that `packet` holds."""
    def handles(self) -> list[RmiHandle[_T]]:
        """A handle for each entry, in push order."""
    def responses(self) -> list[_T]:
        """The responses in now, in push order; unset and failed entries are left out."""
    def wait_all_timeout(self, timeout_secs: float) -> list[_T]:
        """Waits for every entry within one deadline `timeout_secs` away and gives their responses; raises the first error or the time-out.

        A negative or NaN `timeout_secs`, or one of 2^64 s or more, waits without bound; 0 checks without blocking.

        Raises:
            RuntimeError: "Operation timed out" when the response is not in by then (not TimeoutError).
            RuntimeError: the controller's error ("Fanuc returned error#: ..."), a system fault, or an answer that does not fit.
            ConnectionError: "Fanuc appears to be disconnected": the connection is gone.
            UnicodeDecodeError: an answer that is not UTF-8.
            OSError: a socket failure.
        """
    def wait_all(self) -> list[_T]:
        """Waits for every entry, without a bound, and gives their responses; raises the first error.

        Raises:
            RuntimeError: the controller's error ("Fanuc returned error#: ..."), a system fault, or an answer that does not fit.
            ConnectionError: "Fanuc appears to be disconnected": the connection is gone.
            UnicodeDecodeError: an answer that is not UTF-8.
            OSError: a socket failure.
        """
    def wait_next_timeout(self, timeout_secs: float) -> _T:
        """Waits at most `timeout_secs` seconds for the first entry not yet set and gives its response.

        A negative or NaN `timeout_secs`, or one of 2^64 s or more, waits without bound; 0 checks without blocking.

        Raises:
            RuntimeError: "Response has not been fulfilled yet" when every entry is set.
            RuntimeError: "Operation timed out" when the response is not in by then (not TimeoutError).
            RuntimeError: the controller's error ("Fanuc returned error#: ..."), a system fault, or an answer that does not fit.
            ConnectionError: "Fanuc appears to be disconnected": the connection is gone.
            UnicodeDecodeError: an answer that is not UTF-8.
            OSError: a socket failure.
        """
    def wait_next(self) -> _T:
        """Waits for the first entry not yet set and gives its response; raises if every entry is set.

        Raises:
            RuntimeError: "Response has not been fulfilled yet" when every entry is set.
            RuntimeError: the controller's error ("Fanuc returned error#: ..."), a system fault, or an answer that does not fit.
            ConnectionError: "Fanuc appears to be disconnected": the connection is gone.
            UnicodeDecodeError: an answer that is not UTF-8.
            OSError: a socket failure.
        """
    def all_set(self) -> bool:
        """Whether every entry has its response or its error."""
    def prune(self) -> None:
        """Drops the entries that are set and keeps the rest in order."""
    def raise_errors(self) -> None:
        """Raises the first error stored before the first entry not yet set; never waits.

        Raises:
            RuntimeError: the controller's error ("Fanuc returned error#: ..."), a system fault, or an answer that does not fit.
            ConnectionError: "Fanuc appears to be disconnected": the connection is gone.
            UnicodeDecodeError: an answer that is not UTF-8.
            OSError: a socket failure.
        """
    def clear(self) -> None:
        """Drops every entry; the queue keeps its response class."""

@final
class FrcWriteUToolData(_Request[FrcWriteUToolDataResponse]):
    """The RMI command FRC_WriteUToolData; the controller answers it with FrcWriteUToolDataResponse."""
    def __new__(cls, tool_number: int, frame: FrameData, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWriteUToolData:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteUToolDataResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def tool_number(self) -> int:
        """The "ToolNumber" of the request."""
    @tool_number.setter
    def tool_number(self, value: int, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The "Frame" of the request."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWriteUToolDataResponse:
    """The controller's answer to FrcWriteUToolData (FRC_WriteUToolData).

    Python cannot construct it: `RmiDriver.send(FrcWriteUToolData(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWriteUToolDataResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteUToolData]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group of the answer; None where the controller sent none."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWriteUFrameData(_Request[FrcWriteUFrameDataResponse]):
    """The RMI command FRC_WriteUFrameData; the controller answers it with FrcWriteUFrameDataResponse."""
    def __new__(cls, frame_number: int, frame: FrameData, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWriteUFrameData:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteUFrameDataResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def frame_number(self) -> int:
        """The "FrameNumber" of the request."""
    @frame_number.setter
    def frame_number(self, value: int, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The "Frame" of the request."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWriteUFrameDataResponse:
    """The controller's answer to FrcWriteUFrameData (FRC_WriteUFrameData).

    Python cannot construct it: `RmiDriver.send(FrcWriteUFrameData(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWriteUFrameDataResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteUFrameData]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group of the answer; None where the controller sent none."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWritePositionRegister(_Request[FrcWritePositionRegisterResponse]):
    """The RMI command FRC_WritePositionRegister; the controller answers it with FrcWritePositionRegisterResponse."""
    def __new__(cls, register_number: int, configuration: Configuration, position: Position, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWritePositionRegister:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWritePositionRegisterResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def register_number(self) -> int:
        """The "RegisterNumber" of the request."""
    @register_number.setter
    def register_number(self, value: int, /) -> None: ...
    @property
    def congifuration(self) -> Configuration:
        """The "Configuration" of the request."""
    @congifuration.setter
    def congifuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The "Position" of the request."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcWritePositionRegisterResponse:
    """The controller's answer to FrcWritePositionRegister (FRC_WritePositionRegister).

    Python cannot construct it: `RmiDriver.send(FrcWritePositionRegister(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWritePositionRegisterResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWritePositionRegister]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcWriteDOUT(_Request[FrcWriteDOUTResponse]):
    """The RMI command FRC_WriteDOUT; the controller answers it with FrcWriteDOUTResponse."""
    def __new__(cls, port_num: int, port_val: OnOff) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWriteDOUT:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteDOUTResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def port_number(self) -> int:
        """The "PortNumber" of the request."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...
    @property
    def port_value(self) -> OnOff:
        """The "PortValue" of the request."""
    @port_value.setter
    def port_value(self, value: OnOff, /) -> None: ...

@final
class FrcWriteDOUTResponse:
    """The controller's answer to FrcWriteDOUT (FRC_WriteDOUT).

    Python cannot construct it: `RmiDriver.send(FrcWriteDOUT(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWriteDOUTResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWriteDOUT]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcSetUFrameUTool(_Request[FrcSetUFrameUToolResponse]):
    """The RMI command FRC_SetUFrameUTool; the controller answers it with FrcSetUFrameUToolResponse."""
    def __new__(cls, u_tool_number: int, u_frame_number: int, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetUFrameUTool:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUFrameUToolResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def u_frame_number(self) -> int:
        """The "UFrameNumber" of the request."""
    @u_frame_number.setter
    def u_frame_number(self, value: int, /) -> None: ...
    @property
    def u_tool_number(self) -> int:
        """The "UToolNumber" of the request."""
    @u_tool_number.setter
    def u_tool_number(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcSetUFrameUToolResponse:
    """The controller's answer to FrcSetUFrameUTool (FRC_SetUFrameUTool).

    Python cannot construct it: `RmiDriver.send(FrcSetUFrameUTool(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetUFrameUToolResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUFrameUTool]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group of the answer; None where the controller sent none."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcSetOverRide(_Request[FrcSetOverRideResponse]):
    """The RMI command FRC_SetOverRide; the controller answers it with FrcSetOverRideResponse."""
    def __new__(cls, value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetOverRide:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetOverRideResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def value(self) -> int:
        """The "Value" of the request."""
    @value.setter
    def value(self, value: int, /) -> None: ...

@final
class FrcSetOverRideResponse:
    """The controller's answer to FrcSetOverRide (FRC_SetOverRide).

    Python cannot construct it: `RmiDriver.send(FrcSetOverRide(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetOverRideResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetOverRide]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcReset(_Request[FrcResetResponse]):
    """The RMI command FRC_Reset; the controller answers it with FrcResetResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReset:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcResetResponse]:
        """The class of the response the controller answers this request with."""

@final
class FrcResetResponse:
    """The controller's answer to FrcReset (FRC_Reset).

    Python cannot construct it: `RmiDriver.send(FrcReset(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcResetResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReset]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcReadUToolData(_Request[FrcReadUToolDataResponse]):
    """The RMI command FRC_ReadUToolData; the controller answers it with FrcReadUToolDataResponse."""
    def __new__(cls, frame_number: int, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadUToolData:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadUToolDataResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def frame_number(self) -> int:
        """The "FrameNumber" of the request."""
    @frame_number.setter
    def frame_number(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadUToolDataResponse:
    """The controller's answer to FrcReadUToolData (FRC_ReadUToolData).

    Python cannot construct it: `RmiDriver.send(FrcReadUToolData(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadUToolDataResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadUToolData]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def utool_number(self) -> int:
        """The "UToolNumber" of the response."""
    @utool_number.setter
    def utool_number(self, value: int, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The "Frame" of the response."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group of the answer; None where the controller sent none."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadUFrameData(_Request[FrcReadUFrameDataResponse]):
    """The RMI command FRC_ReadUFrameData; the controller answers it with FrcReadUFrameDataResponse."""
    def __new__(cls, frame_number: int, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadUFrameData:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadUFrameDataResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def frame_number(self) -> int:
        """The "FrameNumber" of the request."""
    @frame_number.setter
    def frame_number(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadUFrameDataResponse:
    """The controller's answer to FrcReadUFrameData (FRC_ReadUFrameData).

    Python cannot construct it: `RmiDriver.send(FrcReadUFrameData(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadUFrameDataResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadUFrameData]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def u_frame_number(self) -> int:
        """The "UFrameNumber" of the response."""
    @u_frame_number.setter
    def u_frame_number(self, value: int, /) -> None: ...
    @property
    def frame(self) -> FrameData:
        """The "Frame" of the response."""
    @frame.setter
    def frame(self, value: FrameData, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group of the answer; None where the controller sent none."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadTCPSpeed(_Request[FrcReadTCPSpeedResponse]):
    """The RMI command FRC_ReadTCPSpeed; the controller answers it with FrcReadTCPSpeedResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadTCPSpeed:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadTCPSpeedResponse]:
        """The class of the response the controller answers this request with."""

@final
class FrcReadTCPSpeedResponse:
    """The controller's answer to FrcReadTCPSpeed (FRC_ReadTCPSpeed).

    Python cannot construct it: `RmiDriver.send(FrcReadTCPSpeed(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadTCPSpeedResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadTCPSpeed]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def time_tag(self) -> int:
        """The controller's time tag of the reading."""
    @time_tag.setter
    def time_tag(self, value: int, /) -> None: ...
    @property
    def speed(self) -> float:
        """The "Speed" of the response."""
    @speed.setter
    def speed(self, value: float, /) -> None: ...

@final
class FrcReadPositionRegister(_Request[FrcReadPositionRegisterResponse]):
    """The RMI command FRC_ReadPositionRegister; the controller answers it with FrcReadPositionRegisterResponse."""
    def __new__(cls, register_number: int, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadPositionRegister:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadPositionRegisterResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def register_number(self) -> int:
        """The "RegisterNumber" of the request."""
    @register_number.setter
    def register_number(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadPositionRegisterResponse:
    """The controller's answer to FrcReadPositionRegister (FRC_ReadPositionRegister).

    Python cannot construct it: `RmiDriver.send(FrcReadPositionRegister(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadPositionRegisterResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadPositionRegister]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def register_number(self) -> int:
        """The "RegisterNumber" of the response."""
    @register_number.setter
    def register_number(self, value: int, /) -> None: ...
    @property
    def config(self) -> Configuration:
        """The "Configuration" of the response."""
    @config.setter
    def config(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The "Position" of the response."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group of the answer; None where the controller sent none."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadJointAngles(_Request[FrcReadJointAnglesResponse]):
    """The RMI command FRC_ReadJointAngles; the controller answers it with FrcReadJointAnglesResponse."""
    def __new__(cls, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadJointAngles:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadJointAnglesResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadJointAnglesResponse:
    """The controller's answer to FrcReadJointAngles (FRC_ReadJointAngles).

    Python cannot construct it: `RmiDriver.send(FrcReadJointAngles(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadJointAnglesResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadJointAngles]:
        """The class of the request this response answers."""
    def joints(self, format: JointFormat, template: JointTemplate) -> JointAngles:
        """The joint angles converted from FANUC degrees into `format` for the axes of `template`."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def time_tag(self) -> int:
        """The controller's time tag of the reading."""
    @time_tag.setter
    def time_tag(self, value: int, /) -> None: ...
    @property
    def joint_angles(self) -> JointAngles:
        """The "JointAngle" of the response."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group of the answer; None where the controller sent none."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadError(_Request[FrcReadErrorResponse]):
    """The RMI command FRC_ReadError; the controller answers it with FrcReadErrorResponse."""
    def __new__(cls, count: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadError:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadErrorResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def count(self) -> int | None:
        """The "Count" of the request; None leaves it out."""
    @count.setter
    def count(self, value: int | None, /) -> None: ...

@final
class FrcReadErrorResponse:
    """The controller's answer to FrcReadError (FRC_ReadError).

    Python cannot construct it: `RmiDriver.send(FrcReadError(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadErrorResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadError]:
        """The class of the request this response answers."""
    @property
    def error(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error.setter
    def error(self, value: int, /) -> None: ...
    @property
    def count(self) -> int | None:
        """The "Count" of the response; None where the controller sent none."""
    @count.setter
    def count(self, value: int | None, /) -> None: ...
    @property
    def error_data(self) -> str:
        """The "ErrorData" of the response."""
    @error_data.setter
    def error_data(self, value: str, /) -> None: ...
    @property
    def error_data2(self) -> str | None:
        """The "ErrorData2" of the response; None where the controller sent none."""
    @error_data2.setter
    def error_data2(self, value: str | None, /) -> None: ...
    @property
    def error_data3(self) -> str | None:
        """The "ErrorData3" of the response; None where the controller sent none."""
    @error_data3.setter
    def error_data3(self, value: str | None, /) -> None: ...
    @property
    def error_data4(self) -> str | None:
        """The "ErrorData4" of the response; None where the controller sent none."""
    @error_data4.setter
    def error_data4(self, value: str | None, /) -> None: ...
    @property
    def error_data5(self) -> str | None:
        """The "ErrorData5" of the response; None where the controller sent none."""
    @error_data5.setter
    def error_data5(self, value: str | None, /) -> None: ...

@final
class FrcReadDIN(_Request[FrcReadDINResponse]):
    """The RMI command FRC_ReadDIN; the controller answers it with FrcReadDINResponse."""
    def __new__(cls, port_number: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadDIN:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadDINResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def port_number(self) -> int:
        """The "PortNumber" of the request."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...

@final
class FrcReadDINResponse:
    """The controller's answer to FrcReadDIN (FRC_ReadDIN).

    Python cannot construct it: `RmiDriver.send(FrcReadDIN(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadDINResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadDIN]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def port_number(self) -> int:
        """The "PortNumber" of the response."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...
    @property
    def port_value(self) -> int:
        """The "PortValue" of the response."""
    @port_value.setter
    def port_value(self, value: int, /) -> None: ...

@final
class FrcReadCartesianPosition(_Request[FrcReadCartesianPositionResponse]):
    """The RMI command FRC_ReadCartesianPosition; the controller answers it with FrcReadCartesianPositionResponse."""
    def __new__(cls, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcReadCartesianPosition:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadCartesianPositionResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcReadCartesianPositionResponse:
    """The controller's answer to FrcReadCartesianPosition (FRC_ReadCartesianPosition).

    Python cannot construct it: `RmiDriver.send(FrcReadCartesianPosition(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcReadCartesianPositionResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcReadCartesianPosition]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def time_tag(self) -> int:
        """The controller's time tag of the reading."""
    @time_tag.setter
    def time_tag(self, value: int, /) -> None: ...
    @property
    def config(self) -> Configuration:
        """The "Configuration" of the response."""
    @config.setter
    def config(self, value: Configuration, /) -> None: ...
    @property
    def pos(self) -> Position:
        """The "Position" of the response."""
    @pos.setter
    def pos(self, value: Position, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group of the answer; None where the controller sent none."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcPause(_Request[FrcPauseResponse]):
    """The RMI command FRC_Pause; the controller answers it with FrcPauseResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcPause:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcPauseResponse]:
        """The class of the response the controller answers this request with."""

@final
class FrcPauseResponse:
    """The controller's answer to FrcPause (FRC_Pause).

    Python cannot construct it: `RmiDriver.send(FrcPause(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcPauseResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcPause]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcInitialize(_Request[FrcInitializeResponse]):
    """The RMI command FRC_Initialize; the controller answers it with FrcInitializeResponse."""
    def __new__(cls, group_mask: int | None = None, application: ApplicationType | None = None, equipment: int | None = None, rtsa: bool = False, palletizing_mode: PalletizingMode | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcInitialize:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcInitializeResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def group_mask(self) -> int | None:
        """The "GroupMask" of the request; None leaves it out."""
    @group_mask.setter
    def group_mask(self, value: int | None, /) -> None: ...
    @property
    def application(self) -> ApplicationType | None:
        """The "Application" of the request; None leaves it out."""
    @application.setter
    def application(self, value: ApplicationType | None, /) -> None: ...
    @property
    def equipment(self) -> int | None:
        """The "Equipment" of the request; None leaves it out."""
    @equipment.setter
    def equipment(self, value: int | None, /) -> None: ...
    @property
    def rtsa(self) -> bool:
        """The "RTSA" of the request: True sends it as "ON", False leaves it out."""
    @rtsa.setter
    def rtsa(self, value: bool, /) -> None: ...
    @property
    def palletizing_mode(self) -> PalletizingMode | None:
        """The "PLTZMODE" of the request; None leaves it out."""
    @palletizing_mode.setter
    def palletizing_mode(self, value: PalletizingMode | None, /) -> None: ...

@final
class FrcInitializeResponse:
    """The controller's answer to FrcInitialize (FRC_Initialize).

    Python cannot construct it: `RmiDriver.send(FrcInitialize(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcInitializeResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcInitialize]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group_mask(self) -> int | None:
        """The "GroupMask" of the response; None where the controller sent none."""
    @group_mask.setter
    def group_mask(self, value: int | None, /) -> None: ...

@final
class FrcGetUFrameUTool(_Request[FrcGetUFrameUToolResponse]):
    """The RMI command FRC_GetUFrameUTool; the controller answers it with FrcGetUFrameUToolResponse."""
    def __new__(cls, group: int | None = None) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcGetUFrameUTool:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcGetUFrameUToolResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def group(self) -> int | None:
        """The motion group; None leaves the key out."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcGetUFrameUToolResponse:
    """The controller's answer to FrcGetUFrameUTool (FRC_GetUFrameUTool).

    Python cannot construct it: `RmiDriver.send(FrcGetUFrameUTool(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcGetUFrameUToolResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcGetUFrameUTool]:
        """The class of the request this response answers."""
    @property
    def u_frame_number(self) -> int:
        """The "UFrameNumber" of the response."""
    @u_frame_number.setter
    def u_frame_number(self, value: int, /) -> None: ...
    @property
    def u_tool_number(self) -> int:
        """The "UToolNumber" of the response."""
    @u_tool_number.setter
    def u_tool_number(self, value: int, /) -> None: ...
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def group(self) -> int | None:
        """The motion group of the answer; None where the controller sent none."""
    @group.setter
    def group(self, value: int | None, /) -> None: ...

@final
class FrcGetStatus(_Request[FrcGetStatusResponse]):
    """The RMI command FRC_GetStatus; the controller answers it with FrcGetStatusResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcGetStatus:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcGetStatusResponse]:
        """The class of the response the controller answers this request with."""

@final
class FrcGetStatusResponse:
    """The controller's answer to FrcGetStatus (FRC_GetStatus).

    Python cannot construct it: `RmiDriver.send(FrcGetStatus(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcGetStatusResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcGetStatus]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def servo_ready(self) -> int:
        """The "ServoReady" of the response."""
    @servo_ready.setter
    def servo_ready(self, value: int, /) -> None: ...
    @property
    def tp_mode(self) -> int:
        """The "TPMode" of the response."""
    @tp_mode.setter
    def tp_mode(self, value: int, /) -> None: ...
    @property
    def rmi_motion_status(self) -> int:
        """The "RMIMotionStatus" of the response."""
    @rmi_motion_status.setter
    def rmi_motion_status(self, value: int, /) -> None: ...
    @property
    def program_status(self) -> int:
        """The "ProgramStatus" of the response."""
    @program_status.setter
    def program_status(self, value: int, /) -> None: ...
    @property
    def single_step_mode(self) -> int:
        """The "SingleStepMode" of the response."""
    @single_step_mode.setter
    def single_step_mode(self, value: int, /) -> None: ...
    @property
    def number_utool(self) -> int:
        """The "NumberUTool" of the response."""
    @number_utool.setter
    def number_utool(self, value: int, /) -> None: ...
    @property
    def number_uframe(self) -> int:
        """The "NumberUFrame" of the response."""
    @number_uframe.setter
    def number_uframe(self, value: int, /) -> None: ...

@final
class FrcContinue(_Request[FrcContinueResponse]):
    """The RMI command FRC_Continue; the controller answers it with FrcContinueResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcContinue:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcContinueResponse]:
        """The class of the response the controller answers this request with."""

@final
class FrcContinueResponse:
    """The controller's answer to FrcContinue (FRC_Continue).

    Python cannot construct it: `RmiDriver.send(FrcContinue(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcContinueResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcContinue]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@final
class FrcAbort(_Request[FrcAbortResponse]):
    """The RMI command FRC_Abort; the controller answers it with FrcAbortResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcAbort:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcAbortResponse]:
        """The class of the response the controller answers this request with."""

@final
class FrcAbortResponse:
    """The controller's answer to FrcAbort (FRC_Abort).

    Python cannot construct it: `RmiDriver.send(FrcAbort(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcAbortResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcAbort]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...

@disjoint_base
class Command:
    """One of the Command variants FrcInitialize, FrcAbort, FrcPause, FrcReadError, FrcContinue, FrcSetUFrameUTool, FrcReadPositionRegister, FrcWritePositionRegister, FrcSetOverRide, FrcGetStatus, FrcGetUFrameUTool, FrcWriteUToolData, FrcReadUFrameData, FrcWriteUFrameData, FrcReadUToolData, FrcReset, FrcReadDIN, FrcWriteDOUT, FrcReadCartesianPosition, FrcReadJointAngles, FrcReadTCPSpeed, each holding its value as `_0`.

    Python cannot construct it: its variant classes make its objects (`Command.FrcInitialize(...)`, and the like).
    """
    @property
    def packet_name(self) -> str:
        """The wire name of the packet held, "FRC_GetStatus" say."""
    @final
    class FrcInitialize(Command):
        """The FrcInitialize variant of Command; `_0` holds its FrcInitialize."""
        def __new__(cls, _0: FrcInitialize) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcInitialize: ...
        @property
        def _0(self) -> FrcInitialize:
            """The value this variant holds."""
    @final
    class FrcAbort(Command):
        """The FrcAbort variant of Command; `_0` holds its FrcAbort."""
        def __new__(cls, _0: FrcAbort) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcAbort: ...
        @property
        def _0(self) -> FrcAbort:
            """The value this variant holds."""
    @final
    class FrcPause(Command):
        """The FrcPause variant of Command; `_0` holds its FrcPause."""
        def __new__(cls, _0: FrcPause) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcPause: ...
        @property
        def _0(self) -> FrcPause:
            """The value this variant holds."""
    @final
    class FrcReadError(Command):
        """The FrcReadError variant of Command; `_0` holds its FrcReadError."""
        def __new__(cls, _0: FrcReadError) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadError: ...
        @property
        def _0(self) -> FrcReadError:
            """The value this variant holds."""
    @final
    class FrcContinue(Command):
        """The FrcContinue variant of Command; `_0` holds its FrcContinue."""
        def __new__(cls, _0: FrcContinue) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcContinue: ...
        @property
        def _0(self) -> FrcContinue:
            """The value this variant holds."""
    @final
    class FrcSetUFrameUTool(Command):
        """The FrcSetUFrameUTool variant of Command; `_0` holds its FrcSetUFrameUTool."""
        def __new__(cls, _0: FrcSetUFrameUTool) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUFrameUTool: ...
        @property
        def _0(self) -> FrcSetUFrameUTool:
            """The value this variant holds."""
    @final
    class FrcReadPositionRegister(Command):
        """The FrcReadPositionRegister variant of Command; `_0` holds its FrcReadPositionRegister."""
        def __new__(cls, _0: FrcReadPositionRegister) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadPositionRegister: ...
        @property
        def _0(self) -> FrcReadPositionRegister:
            """The value this variant holds."""
    @final
    class FrcWritePositionRegister(Command):
        """The FrcWritePositionRegister variant of Command; `_0` holds its FrcWritePositionRegister."""
        def __new__(cls, _0: FrcWritePositionRegister) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWritePositionRegister: ...
        @property
        def _0(self) -> FrcWritePositionRegister:
            """The value this variant holds."""
    @final
    class FrcSetOverRide(Command):
        """The FrcSetOverRide variant of Command; `_0` holds its FrcSetOverRide."""
        def __new__(cls, _0: FrcSetOverRide) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetOverRide: ...
        @property
        def _0(self) -> FrcSetOverRide:
            """The value this variant holds."""
    @final
    class FrcGetStatus(Command):
        """The FrcGetStatus variant of Command; `_0` holds its FrcGetStatus."""
        def __new__(cls, _0: FrcGetStatus) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcGetStatus: ...
        @property
        def _0(self) -> FrcGetStatus:
            """The value this variant holds."""
    @final
    class FrcGetUFrameUTool(Command):
        """The FrcGetUFrameUTool variant of Command; `_0` holds its FrcGetUFrameUTool."""
        def __new__(cls, _0: FrcGetUFrameUTool) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcGetUFrameUTool: ...
        @property
        def _0(self) -> FrcGetUFrameUTool:
            """The value this variant holds."""
    @final
    class FrcWriteUToolData(Command):
        """The FrcWriteUToolData variant of Command; `_0` holds its FrcWriteUToolData."""
        def __new__(cls, _0: FrcWriteUToolData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteUToolData: ...
        @property
        def _0(self) -> FrcWriteUToolData:
            """The value this variant holds."""
    @final
    class FrcReadUFrameData(Command):
        """The FrcReadUFrameData variant of Command; `_0` holds its FrcReadUFrameData."""
        def __new__(cls, _0: FrcReadUFrameData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadUFrameData: ...
        @property
        def _0(self) -> FrcReadUFrameData:
            """The value this variant holds."""
    @final
    class FrcWriteUFrameData(Command):
        """The FrcWriteUFrameData variant of Command; `_0` holds its FrcWriteUFrameData."""
        def __new__(cls, _0: FrcWriteUFrameData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteUFrameData: ...
        @property
        def _0(self) -> FrcWriteUFrameData:
            """The value this variant holds."""
    @final
    class FrcReadUToolData(Command):
        """The FrcReadUToolData variant of Command; `_0` holds its FrcReadUToolData."""
        def __new__(cls, _0: FrcReadUToolData) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadUToolData: ...
        @property
        def _0(self) -> FrcReadUToolData:
            """The value this variant holds."""
    @final
    class FrcReset(Command):
        """The FrcReset variant of Command; `_0` holds its FrcReset."""
        def __new__(cls, _0: FrcReset) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReset: ...
        @property
        def _0(self) -> FrcReset:
            """The value this variant holds."""
    @final
    class FrcReadDIN(Command):
        """The FrcReadDIN variant of Command; `_0` holds its FrcReadDIN."""
        def __new__(cls, _0: FrcReadDIN) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadDIN: ...
        @property
        def _0(self) -> FrcReadDIN:
            """The value this variant holds."""
    @final
    class FrcWriteDOUT(Command):
        """The FrcWriteDOUT variant of Command; `_0` holds its FrcWriteDOUT."""
        def __new__(cls, _0: FrcWriteDOUT) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteDOUT: ...
        @property
        def _0(self) -> FrcWriteDOUT:
            """The value this variant holds."""
    @final
    class FrcReadCartesianPosition(Command):
        """The FrcReadCartesianPosition variant of Command; `_0` holds its FrcReadCartesianPosition."""
        def __new__(cls, _0: FrcReadCartesianPosition) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadCartesianPosition: ...
        @property
        def _0(self) -> FrcReadCartesianPosition:
            """The value this variant holds."""
    @final
    class FrcReadJointAngles(Command):
        """The FrcReadJointAngles variant of Command; `_0` holds its FrcReadJointAngles."""
        def __new__(cls, _0: FrcReadJointAngles) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadJointAngles: ...
        @property
        def _0(self) -> FrcReadJointAngles:
            """The value this variant holds."""
    @final
    class FrcReadTCPSpeed(Command):
        """The FrcReadTCPSpeed variant of Command; `_0` holds its FrcReadTCPSpeed."""
        def __new__(cls, _0: FrcReadTCPSpeed) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadTCPSpeed: ...
        @property
        def _0(self) -> FrcReadTCPSpeed:
            """The value this variant holds."""

@disjoint_base
class CommandResponse:
    """One of the CommandResponse variants FrcInitialize, FrcAbort, FrcPause, FrcContinue, FrcReadError, FrcSetUFrameUTool, FrcGetUFrameUTool, FrcGetStatus, FrcReadUFrameData, FrcWriteUFrameData, FrcReadUToolData, FrcWriteUToolData, FrcReadDIN, FrcReadCartesianPosition, FrcWriteDOUT, FrcReadJointAngles, FrcSetOverRide, FrcReadPositionRegister, FrcWritePositionRegister, FrcReset, FrcReadTCPSpeed, each holding its value as `_0`.

    Python cannot construct it: its variant classes make its objects (`CommandResponse.FrcInitialize(...)`, and the like).
    """
    @property
    def packet_name(self) -> str:
        """The wire name of the packet held, "FRC_GetStatus" say."""
    @property
    def error_id(self) -> int:
        """The controller's "ErrorID" of the response; 0 when it succeeded."""
    @final
    class FrcInitialize(CommandResponse):
        """The FrcInitialize variant of CommandResponse; `_0` holds its FrcInitializeResponse."""
        def __new__(cls, _0: FrcInitializeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcInitializeResponse: ...
        @property
        def _0(self) -> FrcInitializeResponse:
            """The value this variant holds."""
    @final
    class FrcAbort(CommandResponse):
        """The FrcAbort variant of CommandResponse; `_0` holds its FrcAbortResponse."""
        def __new__(cls, _0: FrcAbortResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcAbortResponse: ...
        @property
        def _0(self) -> FrcAbortResponse:
            """The value this variant holds."""
    @final
    class FrcPause(CommandResponse):
        """The FrcPause variant of CommandResponse; `_0` holds its FrcPauseResponse."""
        def __new__(cls, _0: FrcPauseResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcPauseResponse: ...
        @property
        def _0(self) -> FrcPauseResponse:
            """The value this variant holds."""
    @final
    class FrcContinue(CommandResponse):
        """The FrcContinue variant of CommandResponse; `_0` holds its FrcContinueResponse."""
        def __new__(cls, _0: FrcContinueResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcContinueResponse: ...
        @property
        def _0(self) -> FrcContinueResponse:
            """The value this variant holds."""
    @final
    class FrcReadError(CommandResponse):
        """The FrcReadError variant of CommandResponse; `_0` holds its FrcReadErrorResponse."""
        def __new__(cls, _0: FrcReadErrorResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadErrorResponse: ...
        @property
        def _0(self) -> FrcReadErrorResponse:
            """The value this variant holds."""
    @final
    class FrcSetUFrameUTool(CommandResponse):
        """The FrcSetUFrameUTool variant of CommandResponse; `_0` holds its FrcSetUFrameUToolResponse."""
        def __new__(cls, _0: FrcSetUFrameUToolResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUFrameUToolResponse: ...
        @property
        def _0(self) -> FrcSetUFrameUToolResponse:
            """The value this variant holds."""
    @final
    class FrcGetUFrameUTool(CommandResponse):
        """The FrcGetUFrameUTool variant of CommandResponse; `_0` holds its FrcGetUFrameUToolResponse."""
        def __new__(cls, _0: FrcGetUFrameUToolResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcGetUFrameUToolResponse: ...
        @property
        def _0(self) -> FrcGetUFrameUToolResponse:
            """The value this variant holds."""
    @final
    class FrcGetStatus(CommandResponse):
        """The FrcGetStatus variant of CommandResponse; `_0` holds its FrcGetStatusResponse."""
        def __new__(cls, _0: FrcGetStatusResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcGetStatusResponse: ...
        @property
        def _0(self) -> FrcGetStatusResponse:
            """The value this variant holds."""
    @final
    class FrcReadUFrameData(CommandResponse):
        """The FrcReadUFrameData variant of CommandResponse; `_0` holds its FrcReadUFrameDataResponse."""
        def __new__(cls, _0: FrcReadUFrameDataResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadUFrameDataResponse: ...
        @property
        def _0(self) -> FrcReadUFrameDataResponse:
            """The value this variant holds."""
    @final
    class FrcWriteUFrameData(CommandResponse):
        """The FrcWriteUFrameData variant of CommandResponse; `_0` holds its FrcWriteUFrameDataResponse."""
        def __new__(cls, _0: FrcWriteUFrameDataResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteUFrameDataResponse: ...
        @property
        def _0(self) -> FrcWriteUFrameDataResponse:
            """The value this variant holds."""
    @final
    class FrcReadUToolData(CommandResponse):
        """The FrcReadUToolData variant of CommandResponse; `_0` holds its FrcReadUToolDataResponse."""
        def __new__(cls, _0: FrcReadUToolDataResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadUToolDataResponse: ...
        @property
        def _0(self) -> FrcReadUToolDataResponse:
            """The value this variant holds."""
    @final
    class FrcWriteUToolData(CommandResponse):
        """The FrcWriteUToolData variant of CommandResponse; `_0` holds its FrcWriteUToolDataResponse."""
        def __new__(cls, _0: FrcWriteUToolDataResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteUToolDataResponse: ...
        @property
        def _0(self) -> FrcWriteUToolDataResponse:
            """The value this variant holds."""
    @final
    class FrcReadDIN(CommandResponse):
        """The FrcReadDIN variant of CommandResponse; `_0` holds its FrcReadDINResponse."""
        def __new__(cls, _0: FrcReadDINResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadDINResponse: ...
        @property
        def _0(self) -> FrcReadDINResponse:
            """The value this variant holds."""
    @final
    class FrcReadCartesianPosition(CommandResponse):
        """The FrcReadCartesianPosition variant of CommandResponse; `_0` holds its FrcReadCartesianPositionResponse."""
        def __new__(cls, _0: FrcReadCartesianPositionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadCartesianPositionResponse: ...
        @property
        def _0(self) -> FrcReadCartesianPositionResponse:
            """The value this variant holds."""
    @final
    class FrcWriteDOUT(CommandResponse):
        """The FrcWriteDOUT variant of CommandResponse; `_0` holds its FrcWriteDOUTResponse."""
        def __new__(cls, _0: FrcWriteDOUTResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWriteDOUTResponse: ...
        @property
        def _0(self) -> FrcWriteDOUTResponse:
            """The value this variant holds."""
    @final
    class FrcReadJointAngles(CommandResponse):
        """The FrcReadJointAngles variant of CommandResponse; `_0` holds its FrcReadJointAnglesResponse."""
        def __new__(cls, _0: FrcReadJointAnglesResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadJointAnglesResponse: ...
        @property
        def _0(self) -> FrcReadJointAnglesResponse:
            """The value this variant holds."""
    @final
    class FrcSetOverRide(CommandResponse):
        """The FrcSetOverRide variant of CommandResponse; `_0` holds its FrcSetOverRideResponse."""
        def __new__(cls, _0: FrcSetOverRideResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetOverRideResponse: ...
        @property
        def _0(self) -> FrcSetOverRideResponse:
            """The value this variant holds."""
    @final
    class FrcReadPositionRegister(CommandResponse):
        """The FrcReadPositionRegister variant of CommandResponse; `_0` holds its FrcReadPositionRegisterResponse."""
        def __new__(cls, _0: FrcReadPositionRegisterResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadPositionRegisterResponse: ...
        @property
        def _0(self) -> FrcReadPositionRegisterResponse:
            """The value this variant holds."""
    @final
    class FrcWritePositionRegister(CommandResponse):
        """The FrcWritePositionRegister variant of CommandResponse; `_0` holds its FrcWritePositionRegisterResponse."""
        def __new__(cls, _0: FrcWritePositionRegisterResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWritePositionRegisterResponse: ...
        @property
        def _0(self) -> FrcWritePositionRegisterResponse:
            """The value this variant holds."""
    @final
    class FrcReset(CommandResponse):
        """The FrcReset variant of CommandResponse; `_0` holds its FrcResetResponse."""
        def __new__(cls, _0: FrcResetResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcResetResponse: ...
        @property
        def _0(self) -> FrcResetResponse:
            """The value this variant holds."""
    @final
    class FrcReadTCPSpeed(CommandResponse):
        """The FrcReadTCPSpeed variant of CommandResponse; `_0` holds its FrcReadTCPSpeedResponse."""
        def __new__(cls, _0: FrcReadTCPSpeedResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcReadTCPSpeedResponse: ...
        @property
        def _0(self) -> FrcReadTCPSpeedResponse:
            """The value this variant holds."""

@final
class FrcConnect(_Request[FrcConnectResponse]):
    """The RMI communication FRC_Connect; the controller answers it with FrcConnectResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcConnect:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcConnectResponse]:
        """The class of the response the controller answers this request with."""

@final
class FrcConnectResponse:
    """The controller's answer to FrcConnect (FRC_Connect).

    Python cannot construct it: `RmiDriver.connect` gives it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcConnectResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcConnect]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @property
    def port_number(self) -> int:
        """The "PortNumber" of the response."""
    @property
    def major_version(self) -> int:
        """The "MajorVersion" of the response."""
    @property
    def minor_version(self) -> int:
        """The "MinorVersion" of the response."""

@final
class FrcDisconnect(_Request[FrcDisconnectResponse]):
    """The RMI communication FRC_Disconnect; the controller answers it with FrcDisconnectResponse."""
    def __new__(cls) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcDisconnect:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcDisconnectResponse]:
        """The class of the response the controller answers this request with."""

@final
class FrcDisconnectResponse:
    """The controller's answer to FrcDisconnect (FRC_Disconnect).

    Python cannot construct it: the handle of `RmiDriver.disconnect` gives it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcDisconnectResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcDisconnect]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""

@final
class FrcTerminateResponse:
    """The controller's notice FRC_Terminate: it ends the connection."""
    def __new__(cls) -> Self: ...

@final
class FrcSystemFaultResponse:
    """The controller's notice FRC_SystemFault: a system fault occurred.

    Python cannot construct it: no call gives one; the driver fails the request that the controller's FRC_SystemFault answers.
    """
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""

@disjoint_base
class Communication:
    """One of the Communication variants FrcConnect, FrcDisconnect, each holding its value as `_0`.

    Python cannot construct it: its variant classes make its objects (`Communication.FrcConnect(...)`, and the like).
    """
    @property
    def packet_name(self) -> str:
        """The wire name of the packet held, "FRC_GetStatus" say."""
    @final
    class FrcConnect(Communication):
        """The FrcConnect variant of Communication; `_0` holds its FrcConnect."""
        def __new__(cls, _0: FrcConnect) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcConnect: ...
        @property
        def _0(self) -> FrcConnect:
            """The value this variant holds."""
    @final
    class FrcDisconnect(Communication):
        """The FrcDisconnect variant of Communication; `_0` holds its FrcDisconnect."""
        def __new__(cls, _0: FrcDisconnect) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcDisconnect: ...
        @property
        def _0(self) -> FrcDisconnect:
            """The value this variant holds."""

@disjoint_base
class CommunicationResponse:
    """One of the CommunicationResponse variants FrcConnect, FrcDisconnect, FrcTerminate, FrcSystemFault, each holding its value as `_0`.

    Python cannot construct it: its variant classes make its objects (`CommunicationResponse.FrcConnect(...)`, and the like).
    """
    @property
    def packet_name(self) -> str:
        """The wire name of the packet held, "FRC_GetStatus" say."""
    @property
    def error_id(self) -> int:
        """The controller's "ErrorID" of the response; 0 when it succeeded."""
    @final
    class FrcConnect(CommunicationResponse):
        """The FrcConnect variant of CommunicationResponse; `_0` holds its FrcConnectResponse."""
        def __new__(cls, _0: FrcConnectResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcConnectResponse: ...
        @property
        def _0(self) -> FrcConnectResponse:
            """The value this variant holds."""
    @final
    class FrcDisconnect(CommunicationResponse):
        """The FrcDisconnect variant of CommunicationResponse; `_0` holds its FrcDisconnectResponse."""
        def __new__(cls, _0: FrcDisconnectResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcDisconnectResponse: ...
        @property
        def _0(self) -> FrcDisconnectResponse:
            """The value this variant holds."""
    @final
    class FrcTerminate(CommunicationResponse):
        """The FrcTerminate variant of CommunicationResponse; `_0` holds its FrcTerminateResponse."""
        def __new__(cls, _0: FrcTerminateResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcTerminateResponse: ...
        @property
        def _0(self) -> FrcTerminateResponse:
            """The value this variant holds."""
    @final
    class FrcSystemFault(CommunicationResponse):
        """The FrcSystemFault variant of CommunicationResponse; `_0` holds its FrcSystemFaultResponse."""
        def __new__(cls, _0: FrcSystemFaultResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSystemFaultResponse: ...
        @property
        def _0(self) -> FrcSystemFaultResponse:
            """The value this variant holds."""

@final
class FrcWaitTime(_Request[FrcWaitTimeResponse]):
    """The RMI instruction FRC_WaitTime; the controller answers it with FrcWaitTimeResponse."""
    def __new__(cls, time: float) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWaitTime:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWaitTimeResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def time(self) -> float:
        """The "Time" of the request."""
    @time.setter
    def time(self, value: float, /) -> None: ...

@final
class FrcWaitTimeResponse:
    """The controller's answer to FrcWaitTime (FRC_WaitTime).

    Python cannot construct it: `RmiDriver.send(FrcWaitTime(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWaitTimeResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWaitTime]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcWaitDIN(_Request[FrcWaitDINResponse]):
    """The RMI instruction FRC_WaitDIN; the controller answers it with FrcWaitDINResponse."""
    def __new__(cls, port_number: int, port_value: OnOff) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcWaitDIN:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWaitDINResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def port_number(self) -> int:
        """The "PortNumber" of the request."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...
    @property
    def port_value(self) -> OnOff:
        """The "PortValue" of the request."""
    @port_value.setter
    def port_value(self, value: OnOff, /) -> None: ...

@final
class FrcWaitDINResponse:
    """The controller's answer to FrcWaitDIN (FRC_WaitDIN).

    Python cannot construct it: `RmiDriver.send(FrcWaitDIN(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcWaitDINResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcWaitDIN]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcSetUTool(_Request[FrcSetUToolResponse]):
    """The RMI instruction FRC_SetUTool; the controller answers it with FrcSetUToolResponse."""
    def __new__(cls, tool_number: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetUTool:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUToolResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def tool_number(self) -> int:
        """The "ToolNumber" of the request."""
    @tool_number.setter
    def tool_number(self, value: int, /) -> None: ...

@final
class FrcSetUToolResponse:
    """The controller's answer to FrcSetUTool (FRC_SetUTool).

    Python cannot construct it: `RmiDriver.send(FrcSetUTool(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetUToolResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUTool]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcSetUFrame(_Request[FrcSetUFrameResponse]):
    """The RMI instruction FRC_SetUFrame; the controller answers it with FrcSetUFrameResponse."""
    def __new__(cls, frame_number: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetUFrame:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUFrameResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def frame_number(self) -> int:
        """The "FrameNumber" of the request."""
    @frame_number.setter
    def frame_number(self, value: int, /) -> None: ...

@final
class FrcSetUFrameResponse:
    """The controller's answer to FrcSetUFrame (FRC_SetUFrame).

    Python cannot construct it: `RmiDriver.send(FrcSetUFrame(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetUFrameResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetUFrame]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcSetPayLoad(_Request[FrcSetPayLoadResponse]):
    """The RMI instruction FRC_SetPayLoad; the controller answers it with FrcSetPayLoadResponse."""
    def __new__(cls, schedule_number: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcSetPayLoad:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetPayLoadResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def schedule_number(self) -> int:
        """The "ScheduleNumber" of the request."""
    @schedule_number.setter
    def schedule_number(self, value: int, /) -> None: ...

@final
class FrcSetPayLoadResponse:
    """The controller's answer to FrcSetPayLoad (FRC_SetPayLoad).

    Python cannot construct it: `RmiDriver.send(FrcSetPayLoad(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcSetPayLoadResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcSetPayLoad]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcLinearRelativeJRep(_Request[FrcLinearRelativeJRepResponse]):
    """The RMI instruction FRC_LinearRelativeJRep; the controller answers it with FrcLinearRelativeJRepResponse."""
    def __new__(cls, joint_angles: JointAngles, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcLinearRelativeJRep:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearRelativeJRepResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def joint_angles(self) -> JointAngles:
        """The "JointAngle" of the request."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def alim(self) -> int | None:
        """The "ALIM" of the request; None leaves it out."""
    @alim.setter
    def alim(self, value: int | None, /) -> None: ...
    @property
    def alim_reg(self) -> int | None:
        """The "ALIMREG" of the request; None leaves it out."""
    @alim_reg.setter
    def alim_reg(self, value: int | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...
    @property
    def wrist_joint(self) -> bool:
        """The "WristJoint" of the request: True sends it as "ON", False leaves it out."""
    @wrist_joint.setter
    def wrist_joint(self, value: bool, /) -> None: ...
    @property
    def mrot(self) -> bool:
        """The "MROT" of the request: True sends it as "ON", False leaves it out."""
    @mrot.setter
    def mrot(self, value: bool, /) -> None: ...

@final
class FrcLinearRelativeJRepResponse:
    """The controller's answer to FrcLinearRelativeJRep (FRC_LinearRelativeJRep).

    Python cannot construct it: `RmiDriver.send(FrcLinearRelativeJRep(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcLinearRelativeJRepResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearRelativeJRep]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcLinearRelative(_Request[FrcLinearRelativeResponse]):
    """The RMI instruction FRC_LinearRelative; the controller answers it with FrcLinearRelativeResponse."""
    def __new__(cls, configuration: Configuration, position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcLinearRelative:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearRelativeResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def configuration(self) -> Configuration:
        """The "Configuration" of the request."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The "Position" of the request."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def alim(self) -> int | None:
        """The "ALIM" of the request; None leaves it out."""
    @alim.setter
    def alim(self, value: int | None, /) -> None: ...
    @property
    def alim_reg(self) -> int | None:
        """The "ALIMREG" of the request; None leaves it out."""
    @alim_reg.setter
    def alim_reg(self, value: int | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...
    @property
    def wrist_joint(self) -> bool:
        """The "WristJoint" of the request: True sends it as "ON", False leaves it out."""
    @wrist_joint.setter
    def wrist_joint(self, value: bool, /) -> None: ...
    @property
    def mrot(self) -> bool:
        """The "MROT" of the request: True sends it as "ON", False leaves it out."""
    @mrot.setter
    def mrot(self, value: bool, /) -> None: ...

@final
class FrcLinearRelativeResponse:
    """The controller's answer to FrcLinearRelative (FRC_LinearRelative).

    Python cannot construct it: `RmiDriver.send(FrcLinearRelative(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcLinearRelativeResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearRelative]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcLinearMotionJRep(_Request[FrcLinearMotionJRepResponse]):
    """The RMI instruction FRC_LinearMotionJRep; the controller answers it with FrcLinearMotionJRepResponse."""
    def __new__(cls, joint_angles: JointAngles, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcLinearMotionJRep:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearMotionJRepResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def joint_angles(self) -> JointAngles:
        """The "JointAngle" of the request."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def coord(self) -> OnOff | None:
        """The "Coord" of the request; None leaves it out."""
    @coord.setter
    def coord(self, value: OnOff | None, /) -> None: ...
    @property
    def alim(self) -> int | None:
        """The "ALIM" of the request; None leaves it out."""
    @alim.setter
    def alim(self, value: int | None, /) -> None: ...
    @property
    def alim_reg(self) -> int | None:
        """The "ALIMREG" of the request; None leaves it out."""
    @alim_reg.setter
    def alim_reg(self, value: int | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcLinearMotionJRepResponse:
    """The controller's answer to FrcLinearMotionJRep (FRC_LinearMotionJRep).

    Python cannot construct it: `RmiDriver.send(FrcLinearMotionJRep(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcLinearMotionJRepResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearMotionJRep]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcLinearMotion(_Request[FrcLinearMotionResponse]):
    """The RMI instruction FRC_LinearMotion; the controller answers it with FrcLinearMotionResponse."""
    def __new__(cls, configuration: Configuration, position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcLinearMotion:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearMotionResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def configuration(self) -> Configuration:
        """The "Configuration" of the request."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The "Position" of the request."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def coord(self) -> OnOff | None:
        """The "Coord" of the request; None leaves it out."""
    @coord.setter
    def coord(self, value: OnOff | None, /) -> None: ...
    @property
    def alim(self) -> int | None:
        """The "ALIM" of the request; None leaves it out."""
    @alim.setter
    def alim(self, value: int | None, /) -> None: ...
    @property
    def alim_reg(self) -> int | None:
        """The "ALIMREG" of the request; None leaves it out."""
    @alim_reg.setter
    def alim_reg(self, value: int | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcLinearMotionResponse:
    """The controller's answer to FrcLinearMotion (FRC_LinearMotion).

    Python cannot construct it: `RmiDriver.send(FrcLinearMotion(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcLinearMotionResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcLinearMotion]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcJointRelativeJRep(_Request[FrcJointRelativeJRepResponse]):
    """The RMI instruction FRC_JointRelativeJRep; the controller answers it with FrcJointRelativeJRepResponse."""
    def __new__(cls, joint_angles: JointAngles, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcJointRelativeJRep:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointRelativeJRepResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def joint_angles(self) -> JointAngles:
        """The "JointAngle" of the request."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcJointRelativeJRepResponse:
    """The controller's answer to FrcJointRelativeJRep (FRC_JointRelativeJRep).

    Python cannot construct it: `RmiDriver.send(FrcJointRelativeJRep(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcJointRelativeJRepResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointRelativeJRep]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcJointRelative(_Request[FrcJointRelativeResponse]):
    """The RMI instruction FRC_JointRelative; the controller answers it with FrcJointRelativeResponse."""
    def __new__(cls, configuration: Configuration, position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcJointRelative:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointRelativeResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def configuration(self) -> Configuration:
        """The "Configuration" of the request."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The "Position" of the request."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcJointRelativeResponse:
    """The controller's answer to FrcJointRelative (FRC_JointRelative).

    Python cannot construct it: `RmiDriver.send(FrcJointRelative(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcJointRelativeResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointRelative]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcJointMotionJRep(_Request[FrcJointMotionJRepResponse]):
    """The RMI instruction FRC_JointMotionJRep; the controller answers it with FrcJointMotionJRepResponse."""
    def __new__(cls, joint_angles: JointAngles, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcJointMotionJRep:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointMotionJRepResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def joint_angles(self) -> JointAngles:
        """The "JointAngle" of the request."""
    @joint_angles.setter
    def joint_angles(self, value: JointAngles, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcJointMotionJRepResponse:
    """The controller's answer to FrcJointMotionJRep (FRC_JointMotionJRep).

    Python cannot construct it: `RmiDriver.send(FrcJointMotionJRep(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcJointMotionJRepResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointMotionJRep]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcJointMotion(_Request[FrcJointMotionResponse]):
    """The RMI instruction FRC_JointMotion; the controller answers it with FrcJointMotionResponse."""
    def __new__(cls, configuration: Configuration, position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcJointMotion:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointMotionResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def configuration(self) -> Configuration:
        """The "Configuration" of the request."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The "Position" of the request."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...

@final
class FrcJointMotionResponse:
    """The controller's answer to FrcJointMotion (FRC_JointMotion).

    Python cannot construct it: `RmiDriver.send(FrcJointMotion(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcJointMotionResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcJointMotion]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcCircularRelative(_Request[FrcCircularRelativeResponse]):
    """The RMI instruction FRC_CircularRelative; the controller answers it with FrcCircularRelativeResponse."""
    def __new__(cls, configuration: Configuration, position: Position, via_configuration: Configuration, via_position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcCircularRelative:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCircularRelativeResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def configuration(self) -> Configuration:
        """The "Configuration" of the request."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The "Position" of the request."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def via_configuration(self) -> Configuration:
        """The "ViaConfiguration" of the request."""
    @via_configuration.setter
    def via_configuration(self, value: Configuration, /) -> None: ...
    @property
    def via_position(self) -> Position:
        """The "ViaPosition" of the request."""
    @via_position.setter
    def via_position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...
    @property
    def wrist_joint(self) -> bool:
        """The "WristJoint" of the request: True sends it as "ON", False leaves it out."""
    @wrist_joint.setter
    def wrist_joint(self, value: bool, /) -> None: ...
    @property
    def mrot(self) -> bool:
        """The "MROT" of the request: True sends it as "ON", False leaves it out."""
    @mrot.setter
    def mrot(self, value: bool, /) -> None: ...

@final
class FrcCircularRelativeResponse:
    """The controller's answer to FrcCircularRelative (FRC_CircularRelative).

    Python cannot construct it: `RmiDriver.send(FrcCircularRelative(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcCircularRelativeResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCircularRelative]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcCircularMotion(_Request[FrcCircularMotionResponse]):
    """The RMI instruction FRC_CircularMotion; the controller answers it with FrcCircularMotionResponse."""
    def __new__(cls, configuration: Configuration, position: Position, via_configuration: Configuration, via_position: Position, speed_type: SpeedType, speed: int, term_type: TermType, term_value: int) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcCircularMotion:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCircularMotionResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def configuration(self) -> Configuration:
        """The "Configuration" of the request."""
    @configuration.setter
    def configuration(self, value: Configuration, /) -> None: ...
    @property
    def position(self) -> Position:
        """The "Position" of the request."""
    @position.setter
    def position(self, value: Position, /) -> None: ...
    @property
    def via_configuration(self) -> Configuration:
        """The "ViaConfiguration" of the request."""
    @via_configuration.setter
    def via_configuration(self, value: Configuration, /) -> None: ...
    @property
    def via_position(self) -> Position:
        """The "ViaPosition" of the request."""
    @via_position.setter
    def via_position(self, value: Position, /) -> None: ...
    @property
    def speed_type(self) -> SpeedType:
        """The "SpeedType" of the request."""
    @speed_type.setter
    def speed_type(self, value: SpeedType, /) -> None: ...
    @property
    def speed(self) -> int:
        """The "Speed" of the request."""
    @speed.setter
    def speed(self, value: int, /) -> None: ...
    @property
    def term_type(self) -> TermType:
        """The "TermType" of the request."""
    @term_type.setter
    def term_type(self, value: TermType, /) -> None: ...
    @property
    def term_value(self) -> int:
        """The "TermValue" of the request."""
    @term_value.setter
    def term_value(self, value: int, /) -> None: ...
    @property
    def accel_override(self) -> int | None:
        """The "ACC" of the request; None leaves it out."""
    @accel_override.setter
    def accel_override(self, value: int | None, /) -> None: ...
    @property
    def lcb(self) -> LocalConditionBlock | None:
        """A record whose keys stand in the request's own JSON object; None leaves them out."""
    @lcb.setter
    def lcb(self, value: LocalConditionBlock | None, /) -> None: ...
    @property
    def no_blend(self) -> bool:
        """The "NoBlend" of the request: True sends it as "ON", False leaves it out."""
    @no_blend.setter
    def no_blend(self, value: bool, /) -> None: ...
    @property
    def wrist_joint(self) -> bool:
        """The "WristJoint" of the request: True sends it as "ON", False leaves it out."""
    @wrist_joint.setter
    def wrist_joint(self, value: bool, /) -> None: ...
    @property
    def mrot(self) -> bool:
        """The "MROT" of the request: True sends it as "ON", False leaves it out."""
    @mrot.setter
    def mrot(self, value: bool, /) -> None: ...

@final
class FrcCircularMotionResponse:
    """The controller's answer to FrcCircularMotion (FRC_CircularMotion).

    Python cannot construct it: `RmiDriver.send(FrcCircularMotion(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcCircularMotionResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCircularMotion]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@final
class FrcCall(_Request[FrcCallResponse]):
    """The RMI instruction FRC_Call; the controller answers it with FrcCallResponse."""
    def __new__(cls, program_name: str) -> Self: ...
    def into_send_packet(self) -> SendPacket:
        """This request in its SendPacket envelope, as RmiDriver.send writes it."""
    @staticmethod
    def from_send_packet(packet: SendPacket) -> FrcCall:
        """The request of this class that a SendPacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCallResponse]:
        """The class of the response the controller answers this request with."""
    @property
    def program_name(self) -> str:
        """The "ProgramName" of the request."""
    @program_name.setter
    def program_name(self, value: str, /) -> None: ...

@final
class FrcCallResponse:
    """The controller's answer to FrcCall (FRC_Call).

    Python cannot construct it: `RmiDriver.send(FrcCall(...))` gives a handle whose `wait()` returns it.
    """
    def into_response_packet(self) -> ResponsePacket:
        """This response in its ResponsePacket envelope."""
    @staticmethod
    def from_response_packet(packet: ResponsePacket) -> FrcCallResponse:
        """The response of this class that a ResponsePacket holds; ValueError for another."""
    @staticmethod
    def counterpart_typeinfo() -> type[FrcCall]:
        """The class of the request this response answers."""
    @property
    def error_id(self) -> int:
        """The controller's error code for the request; 0 when it succeeded."""
    @error_id.setter
    def error_id(self, value: int, /) -> None: ...
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @sequence_id.setter
    def sequence_id(self, value: int, /) -> None: ...

@disjoint_base
class Instruction:
    """One of the Instruction variants FrcWaitDIN, FrcSetUFrame, FrcSetUTool, FrcWaitTime, FrcSetPayLoad, FrcCall, FrcLinearMotion, FrcLinearRelative, FrcLinearRelativeJRep, FrcJointMotion, FrcJointRelative, FrcCircularMotion, FrcCircularRelative, FrcJointMotionJRep, FrcJointRelativeJRep, FrcLinearMotionJRep, each holding its value as `_0`.

    Python cannot construct it: its variant classes make its objects (`Instruction.FrcWaitDIN(...)`, and the like).
    """
    @property
    def packet_name(self) -> str:
        """The wire name of the packet held, "FRC_GetStatus" say."""
    @final
    class FrcWaitDIN(Instruction):
        """The FrcWaitDIN variant of Instruction; `_0` holds its FrcWaitDIN."""
        def __new__(cls, _0: FrcWaitDIN) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWaitDIN: ...
        @property
        def _0(self) -> FrcWaitDIN:
            """The value this variant holds."""
    @final
    class FrcSetUFrame(Instruction):
        """The FrcSetUFrame variant of Instruction; `_0` holds its FrcSetUFrame."""
        def __new__(cls, _0: FrcSetUFrame) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUFrame: ...
        @property
        def _0(self) -> FrcSetUFrame:
            """The value this variant holds."""
    @final
    class FrcSetUTool(Instruction):
        """The FrcSetUTool variant of Instruction; `_0` holds its FrcSetUTool."""
        def __new__(cls, _0: FrcSetUTool) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUTool: ...
        @property
        def _0(self) -> FrcSetUTool:
            """The value this variant holds."""
    @final
    class FrcWaitTime(Instruction):
        """The FrcWaitTime variant of Instruction; `_0` holds its FrcWaitTime."""
        def __new__(cls, _0: FrcWaitTime) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWaitTime: ...
        @property
        def _0(self) -> FrcWaitTime:
            """The value this variant holds."""
    @final
    class FrcSetPayLoad(Instruction):
        """The FrcSetPayLoad variant of Instruction; `_0` holds its FrcSetPayLoad."""
        def __new__(cls, _0: FrcSetPayLoad) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetPayLoad: ...
        @property
        def _0(self) -> FrcSetPayLoad:
            """The value this variant holds."""
    @final
    class FrcCall(Instruction):
        """The FrcCall variant of Instruction; `_0` holds its FrcCall."""
        def __new__(cls, _0: FrcCall) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCall: ...
        @property
        def _0(self) -> FrcCall:
            """The value this variant holds."""
    @final
    class FrcLinearMotion(Instruction):
        """The FrcLinearMotion variant of Instruction; `_0` holds its FrcLinearMotion."""
        def __new__(cls, _0: FrcLinearMotion) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearMotion: ...
        @property
        def _0(self) -> FrcLinearMotion:
            """The value this variant holds."""
    @final
    class FrcLinearRelative(Instruction):
        """The FrcLinearRelative variant of Instruction; `_0` holds its FrcLinearRelative."""
        def __new__(cls, _0: FrcLinearRelative) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearRelative: ...
        @property
        def _0(self) -> FrcLinearRelative:
            """The value this variant holds."""
    @final
    class FrcLinearRelativeJRep(Instruction):
        """The FrcLinearRelativeJRep variant of Instruction; `_0` holds its FrcLinearRelativeJRep."""
        def __new__(cls, _0: FrcLinearRelativeJRep) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearRelativeJRep: ...
        @property
        def _0(self) -> FrcLinearRelativeJRep:
            """The value this variant holds."""
    @final
    class FrcJointMotion(Instruction):
        """The FrcJointMotion variant of Instruction; `_0` holds its FrcJointMotion."""
        def __new__(cls, _0: FrcJointMotion) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointMotion: ...
        @property
        def _0(self) -> FrcJointMotion:
            """The value this variant holds."""
    @final
    class FrcJointRelative(Instruction):
        """The FrcJointRelative variant of Instruction; `_0` holds its FrcJointRelative."""
        def __new__(cls, _0: FrcJointRelative) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointRelative: ...
        @property
        def _0(self) -> FrcJointRelative:
            """The value this variant holds."""
    @final
    class FrcCircularMotion(Instruction):
        """The FrcCircularMotion variant of Instruction; `_0` holds its FrcCircularMotion."""
        def __new__(cls, _0: FrcCircularMotion) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCircularMotion: ...
        @property
        def _0(self) -> FrcCircularMotion:
            """The value this variant holds."""
    @final
    class FrcCircularRelative(Instruction):
        """The FrcCircularRelative variant of Instruction; `_0` holds its FrcCircularRelative."""
        def __new__(cls, _0: FrcCircularRelative) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCircularRelative: ...
        @property
        def _0(self) -> FrcCircularRelative:
            """The value this variant holds."""
    @final
    class FrcJointMotionJRep(Instruction):
        """The FrcJointMotionJRep variant of Instruction; `_0` holds its FrcJointMotionJRep."""
        def __new__(cls, _0: FrcJointMotionJRep) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointMotionJRep: ...
        @property
        def _0(self) -> FrcJointMotionJRep:
            """The value this variant holds."""
    @final
    class FrcJointRelativeJRep(Instruction):
        """The FrcJointRelativeJRep variant of Instruction; `_0` holds its FrcJointRelativeJRep."""
        def __new__(cls, _0: FrcJointRelativeJRep) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointRelativeJRep: ...
        @property
        def _0(self) -> FrcJointRelativeJRep:
            """The value this variant holds."""
    @final
    class FrcLinearMotionJRep(Instruction):
        """The FrcLinearMotionJRep variant of Instruction; `_0` holds its FrcLinearMotionJRep."""
        def __new__(cls, _0: FrcLinearMotionJRep) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearMotionJRep: ...
        @property
        def _0(self) -> FrcLinearMotionJRep:
            """The value this variant holds."""

@disjoint_base
class InstructionResponse:
    """One of the InstructionResponse variants FrcWaitDIN, FrcSetUFrame, FrcSetUTool, FrcWaitTime, FrcSetPayLoad, FrcCall, FrcLinearMotion, FrcLinearRelative, FrcLinearRelativeJRep, FrcJointMotion, FrcJointRelative, FrcCircularMotion, FrcCircularRelative, FrcJointMotionJRep, FrcJointRelativeJRep, FrcLinearMotionJRep, each holding its value as `_0`.

    Python cannot construct it: its variant classes make its objects (`InstructionResponse.FrcWaitDIN(...)`, and the like).
    """
    @property
    def sequence_id(self) -> int:
        """The "SequenceID" of the instruction this answers."""
    @property
    def error_id(self) -> int:
        """The controller's "ErrorID" of the response; 0 when it succeeded."""
    @property
    def packet_name(self) -> str:
        """The wire name of the packet held, "FRC_GetStatus" say."""
    @final
    class FrcWaitDIN(InstructionResponse):
        """The FrcWaitDIN variant of InstructionResponse; `_0` holds its FrcWaitDINResponse."""
        def __new__(cls, _0: FrcWaitDINResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWaitDINResponse: ...
        @property
        def _0(self) -> FrcWaitDINResponse:
            """The value this variant holds."""
    @final
    class FrcSetUFrame(InstructionResponse):
        """The FrcSetUFrame variant of InstructionResponse; `_0` holds its FrcSetUFrameResponse."""
        def __new__(cls, _0: FrcSetUFrameResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUFrameResponse: ...
        @property
        def _0(self) -> FrcSetUFrameResponse:
            """The value this variant holds."""
    @final
    class FrcSetUTool(InstructionResponse):
        """The FrcSetUTool variant of InstructionResponse; `_0` holds its FrcSetUToolResponse."""
        def __new__(cls, _0: FrcSetUToolResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetUToolResponse: ...
        @property
        def _0(self) -> FrcSetUToolResponse:
            """The value this variant holds."""
    @final
    class FrcWaitTime(InstructionResponse):
        """The FrcWaitTime variant of InstructionResponse; `_0` holds its FrcWaitTimeResponse."""
        def __new__(cls, _0: FrcWaitTimeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcWaitTimeResponse: ...
        @property
        def _0(self) -> FrcWaitTimeResponse:
            """The value this variant holds."""
    @final
    class FrcSetPayLoad(InstructionResponse):
        """The FrcSetPayLoad variant of InstructionResponse; `_0` holds its FrcSetPayLoadResponse."""
        def __new__(cls, _0: FrcSetPayLoadResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcSetPayLoadResponse: ...
        @property
        def _0(self) -> FrcSetPayLoadResponse:
            """The value this variant holds."""
    @final
    class FrcCall(InstructionResponse):
        """The FrcCall variant of InstructionResponse; `_0` holds its FrcCallResponse."""
        def __new__(cls, _0: FrcCallResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCallResponse: ...
        @property
        def _0(self) -> FrcCallResponse:
            """The value this variant holds."""
    @final
    class FrcLinearMotion(InstructionResponse):
        """The FrcLinearMotion variant of InstructionResponse; `_0` holds its FrcLinearMotionResponse."""
        def __new__(cls, _0: FrcLinearMotionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearMotionResponse: ...
        @property
        def _0(self) -> FrcLinearMotionResponse:
            """The value this variant holds."""
    @final
    class FrcLinearRelative(InstructionResponse):
        """The FrcLinearRelative variant of InstructionResponse; `_0` holds its FrcLinearRelativeResponse."""
        def __new__(cls, _0: FrcLinearRelativeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearRelativeResponse: ...
        @property
        def _0(self) -> FrcLinearRelativeResponse:
            """The value this variant holds."""
    @final
    class FrcLinearRelativeJRep(InstructionResponse):
        """The FrcLinearRelativeJRep variant of InstructionResponse; `_0` holds its FrcLinearRelativeJRepResponse."""
        def __new__(cls, _0: FrcLinearRelativeJRepResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearRelativeJRepResponse: ...
        @property
        def _0(self) -> FrcLinearRelativeJRepResponse:
            """The value this variant holds."""
    @final
    class FrcJointMotion(InstructionResponse):
        """The FrcJointMotion variant of InstructionResponse; `_0` holds its FrcJointMotionResponse."""
        def __new__(cls, _0: FrcJointMotionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointMotionResponse: ...
        @property
        def _0(self) -> FrcJointMotionResponse:
            """The value this variant holds."""
    @final
    class FrcJointRelative(InstructionResponse):
        """The FrcJointRelative variant of InstructionResponse; `_0` holds its FrcJointRelativeResponse."""
        def __new__(cls, _0: FrcJointRelativeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointRelativeResponse: ...
        @property
        def _0(self) -> FrcJointRelativeResponse:
            """The value this variant holds."""
    @final
    class FrcCircularMotion(InstructionResponse):
        """The FrcCircularMotion variant of InstructionResponse; `_0` holds its FrcCircularMotionResponse."""
        def __new__(cls, _0: FrcCircularMotionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCircularMotionResponse: ...
        @property
        def _0(self) -> FrcCircularMotionResponse:
            """The value this variant holds."""
    @final
    class FrcCircularRelative(InstructionResponse):
        """The FrcCircularRelative variant of InstructionResponse; `_0` holds its FrcCircularRelativeResponse."""
        def __new__(cls, _0: FrcCircularRelativeResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcCircularRelativeResponse: ...
        @property
        def _0(self) -> FrcCircularRelativeResponse:
            """The value this variant holds."""
    @final
    class FrcJointMotionJRep(InstructionResponse):
        """The FrcJointMotionJRep variant of InstructionResponse; `_0` holds its FrcJointMotionJRepResponse."""
        def __new__(cls, _0: FrcJointMotionJRepResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointMotionJRepResponse: ...
        @property
        def _0(self) -> FrcJointMotionJRepResponse:
            """The value this variant holds."""
    @final
    class FrcJointRelativeJRep(InstructionResponse):
        """The FrcJointRelativeJRep variant of InstructionResponse; `_0` holds its FrcJointRelativeJRepResponse."""
        def __new__(cls, _0: FrcJointRelativeJRepResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcJointRelativeJRepResponse: ...
        @property
        def _0(self) -> FrcJointRelativeJRepResponse:
            """The value this variant holds."""
    @final
    class FrcLinearMotionJRep(InstructionResponse):
        """The FrcLinearMotionJRep variant of InstructionResponse; `_0` holds its FrcLinearMotionJRepResponse."""
        def __new__(cls, _0: FrcLinearMotionJRepResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> FrcLinearMotionJRepResponse: ...
        @property
        def _0(self) -> FrcLinearMotionJRepResponse:
            """The value this variant holds."""

@final
class OnOff:
    """The OnOff enumeration: ON, OFF.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    ON: Final[OnOff]
    OFF: Final[OnOff]

@final
class ApplicationType:
    """The ApplicationType enumeration: Handling, Arc, Spot, Dispense.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    Handling: Final[ApplicationType]
    Arc: Final[ApplicationType]
    Spot: Final[ApplicationType]
    Dispense: Final[ApplicationType]

@final
class PalletizingMode:
    """The PalletizingMode enumeration: ZERODN, ZEROUP, PSPIDN, PSPIUP, MSPIDN, MSPIUP.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    ZERODN: Final[PalletizingMode]
    ZEROUP: Final[PalletizingMode]
    PSPIDN: Final[PalletizingMode]
    PSPIUP: Final[PalletizingMode]
    MSPIDN: Final[PalletizingMode]
    MSPIUP: Final[PalletizingMode]

@final
class FrameData:
    """A user frame or tool: x, y, z, w, p, r.

    Python cannot construct it: `FrcReadUFrameDataResponse.frame` and `FrcReadUToolDataResponse.frame` give it, to be passed back in a request.
    """

@final
class Configuration:
    """The tool and frame numbers and the arm configuration of a position.

    Python cannot construct it: `FrcReadCartesianPositionResponse.config` and `FrcReadPositionRegisterResponse.config` give it, to be passed back in a request.
    """

@final
class Position:
    """A cartesian position: x, y, z, w, p, r and three extended axes.

    Python cannot construct it: `FrcReadCartesianPositionResponse.pos` and `FrcReadPositionRegisterResponse.position` give it, to be passed back in a request.
    """

@final
class JointAngles:
    """Nine joint values held in FANUC degrees, given in any format and template."""
    def __new__(cls, format: JointFormat, template: JointTemplate, j1: float, j2: float, j3: float, j4: float, j5: float, j6: float, j7: float = 0.0, j8: float = 0.0, j9: float = 0.0) -> Self: ...
    def as_array(self) -> list[float]:
        """The nine values as a list, J1 first."""
    @property
    def j1(self) -> float:
        """Axis 1, in FANUC degrees."""
    @j1.setter
    def j1(self, value: float, /) -> None: ...
    @property
    def j2(self) -> float:
        """Axis 2, in FANUC degrees."""
    @j2.setter
    def j2(self, value: float, /) -> None: ...
    @property
    def j3(self) -> float:
        """Axis 3, in FANUC degrees (relative to J2)."""
    @j3.setter
    def j3(self, value: float, /) -> None: ...
    @property
    def j4(self) -> float:
        """Axis 4, in FANUC degrees."""
    @j4.setter
    def j4(self, value: float, /) -> None: ...
    @property
    def j5(self) -> float:
        """Axis 5, in FANUC degrees."""
    @j5.setter
    def j5(self, value: float, /) -> None: ...
    @property
    def j6(self) -> float:
        """Axis 6, in FANUC degrees."""
    @j6.setter
    def j6(self, value: float, /) -> None: ...
    @property
    def j7(self) -> float:
        """Axis 7, in FANUC degrees."""
    @j7.setter
    def j7(self, value: float, /) -> None: ...
    @property
    def j8(self) -> float:
        """Axis 8, in FANUC degrees."""
    @j8.setter
    def j8(self, value: float, /) -> None: ...
    @property
    def j9(self) -> float:
        """Axis 9, in FANUC degrees."""
    @j9.setter
    def j9(self, value: float, /) -> None: ...

@final
class LcbType:
    """The LcbType enumeration: TB, DB, TA.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    TB: Final[LcbType]
    DB: Final[LcbType]
    TA: Final[LcbType]

@final
class PortType:
    """The PortType enumeration: DOUT, ROUT.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    DOUT: Final[PortType]
    ROUT: Final[PortType]

@final
class LocalConditionBlock:
    """The local condition block of a motion instruction: its five LCB keys.

    Python cannot construct it: the `lcb` of a motion instruction that holds one gives it (`FrcLinearMotion.lcb`, and the like).
    """
    @property
    def lcb_type(self) -> LcbType:
        """The "LCBType" of the LocalConditionBlock record."""
    @lcb_type.setter
    def lcb_type(self, value: LcbType, /) -> None: ...
    @property
    def lcb_value(self) -> int:
        """The "LCBValue" of the LocalConditionBlock record."""
    @lcb_value.setter
    def lcb_value(self, value: int, /) -> None: ...
    @property
    def port_type(self) -> PortType:
        """The "PortType" of the LocalConditionBlock record."""
    @port_type.setter
    def port_type(self, value: PortType, /) -> None: ...
    @property
    def port_number(self) -> int:
        """The "portNumber" of the LocalConditionBlock record."""
    @port_number.setter
    def port_number(self, value: int, /) -> None: ...
    @property
    def port_value(self) -> OnOff:
        """The "portValue" of the LocalConditionBlock record."""
    @port_value.setter
    def port_value(self, value: OnOff, /) -> None: ...

@final
class OffsetRegisterNumbers:
    """The offset registers of a motion instruction: position, vision and tool offset.

    Python cannot construct it: no call of the module gives or takes one.
    """
    @property
    def offset(self) -> int | None:
        """The "OffsetPRNumber" of the OffsetRegisterNumbers record; None leaves it out."""
    @offset.setter
    def offset(self, value: int | None, /) -> None: ...
    @property
    def vision_offset(self) -> int | None:
        """The "VisionPRNumber" of the OffsetRegisterNumbers record; None leaves it out."""
    @vision_offset.setter
    def vision_offset(self, value: int | None, /) -> None: ...
    @property
    def tool_offset(self) -> int | None:
        """The "ToolOffsetPRNumber" of the OffsetRegisterNumbers record; None leaves it out."""
    @tool_offset.setter
    def tool_offset(self, value: int | None, /) -> None: ...

@final
class TermType:
    """The TermType enumeration: FINE, CNT, CR.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    FINE: Final[TermType]
    CNT: Final[TermType]
    CR: Final[TermType]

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

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    MMSec: Final[SpeedType]
    InchMin: Final[SpeedType]
    TimeSec: Final[SpeedType]
    MilliSeconds: Final[SpeedType]

@disjoint_base
class SendPacket:
    """One of the SendPacket variants Communication, Command, Instruction, Never, each holding its value as `_0`.

    Python cannot construct it: its variant classes make its objects (`SendPacket.Communication(...)`, and the like).
    """
    @final
    class Communication(SendPacket):
        """The Communication variant of SendPacket; `_0` holds its Communication."""
        def __new__(cls, _0: Communication) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> Communication: ...
        @property
        def _0(self) -> Communication:
            """The value this variant holds."""
    @final
    class Command(SendPacket):
        """The Command variant of SendPacket; `_0` holds its Command."""
        def __new__(cls, _0: Command) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> Command: ...
        @property
        def _0(self) -> Command:
            """The value this variant holds."""
    @final
    class Instruction(SendPacket):
        """The Instruction variant of SendPacket; `_0` holds its Instruction."""
        def __new__(cls, _0: Instruction) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> Instruction: ...
        @property
        def _0(self) -> Instruction:
            """The value this variant holds."""
    @final
    class Never(SendPacket):
        """The Never variant of SendPacket; `_0` holds its object."""
        def __new__(cls, _0: object) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> object: ...
        @property
        def _0(self) -> object:
            """The value this variant holds."""

@disjoint_base
class ResponsePacket:
    """One of the ResponsePacket variants Communication, Command, Instruction, Never, each holding its value as `_0`.

    Python cannot construct it: its variant classes make its objects (`ResponsePacket.Communication(...)`, and the like).
    """
    @final
    class Communication(ResponsePacket):
        """The Communication variant of ResponsePacket; `_0` holds its CommunicationResponse."""
        def __new__(cls, _0: CommunicationResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> CommunicationResponse: ...
        @property
        def _0(self) -> CommunicationResponse:
            """The value this variant holds."""
    @final
    class Command(ResponsePacket):
        """The Command variant of ResponsePacket; `_0` holds its CommandResponse."""
        def __new__(cls, _0: CommandResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> CommandResponse: ...
        @property
        def _0(self) -> CommandResponse:
            """The value this variant holds."""
    @final
    class Instruction(ResponsePacket):
        """The Instruction variant of ResponsePacket; `_0` holds its InstructionResponse."""
        def __new__(cls, _0: InstructionResponse) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> InstructionResponse: ...
        @property
        def _0(self) -> InstructionResponse:
            """The value this variant holds."""
    @final
    class Never(ResponsePacket):
        """The Never variant of ResponsePacket; `_0` holds its object."""
        def __new__(cls, _0: object) -> Self: ...
        __match_args__ = ("_0",)
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> object: ...
        @property
        def _0(self) -> object:
            """The value this variant holds."""

@final
class SoftwareOptions:
    """The SoftwareOptions enumeration: R921, R792, R640, R904, R806.

    Python cannot construct it: its members, the class attributes, are its only objects.
    """
    def __int__(self) -> int:
        """The member's value: int() of a member gives it."""
    R921: Final[SoftwareOptions]
    R792: Final[SoftwareOptions]
    R640: Final[SoftwareOptions]
    R904: Final[SoftwareOptions]
    R806: Final[SoftwareOptions]
