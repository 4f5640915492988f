"""The skeleton the fake controllers share: daemon threads that run until the
stop flag is set, TCP listeners and connections that look at that flag
between accepts and reads, and the sockets a fake owns, closed once its
threads have ended.

Standard library only, like the fakes.
"""
import socket
import threading
import time

# How long a blocking accept or receive of a fake waits before it looks at the stop flag again.
POLL = 0.05


class FakePeer:
    """`with fake:` starts it and stops it; start() returns the fake."""

    def __init__(self):
        self._stop = threading.Event()
        self._threads = []
        self._sockets = []

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        return self

    def stop(self):
        """Ends the threads, then closes the sockets."""
        self._end_threads()
        self._close_sockets()

    def _spawn(self, fn, *args, name=None):
        t = threading.Thread(target=fn, args=args, name=name, daemon=True)
        t.start()
        self._threads.append(t)
        return t

    def _own(self, sock):
        """Registers a socket to be closed by stop()."""
        self._sockets.append(sock)
        return sock

    def _listen(self, host, port, **options):
        """A TCP listener owned by the fake, whose accept waits at most POLL seconds."""
        s = self._own(socket.create_server((host, port), **options))
        s.settimeout(POLL)
        return s

    def _accept_loop(self, listener, on_connection):
        """Thread body: hands each accepted connection to `on_connection` until the stop flag is set."""
        while not self._stop.is_set():
            try:
                c, _ = listener.accept()
            except (TimeoutError, OSError):
                continue
            on_connection(c)

    def _received(self, c, size, paused=lambda: False):
        """Yields the bytes that arrive on the connection `c` until the stop
        flag is set or the connection ends; while `paused()` holds, nothing is read."""
        while not self._stop.is_set():
            if paused():
                time.sleep(0.005)
                continue
            try:
                data = c.recv(size)
            except TimeoutError:
                continue
            except OSError:
                return
            if not data:
                return
            yield data

    def _wake(self):
        """Wakes a thread that blocks without a time-out; the fakes that have one override this."""

    def _end_threads(self, timeout=30):
        """Sets the stop flag, cancels pending timers and joins every thread;
        returns (and keeps) the ones still alive after `timeout`, which only
        tells a hung thread: under ThreadSanitizer a busy fake's thread took
        more than 5 s to see the flag."""
        self._stop.set()
        self._wake()
        for t in self._threads:
            if isinstance(t, threading.Timer):
                t.cancel()
        for t in self._threads:  # a thread spawned meanwhile is joined too
            t.join(timeout)
        self._threads = [t for t in self._threads if t.is_alive()]
        return self._threads

    def _close_sockets(self):
        for s in self._sockets:
            try:
                s.close()
            except OSError:
                pass
