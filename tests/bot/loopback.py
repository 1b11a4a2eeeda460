"""The loopback ports of xo-bot's program tests: a free one to serve on, and whether a socket of
this machine listens on one yet."""
import errno
import random
import socket


def free_port():
    """A port nothing holds now, taken below the range the kernel hands out to outgoing
    connections: a port from that range (what binding port 0 gives) can become the local end of
    another test's connection before the program under test listens on it."""
    low = 32768
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as ports:
            low = int(ports.read().split()[0])
    except (OSError, ValueError, IndexError):
        pass
    chooser = random.SystemRandom()
    for _ in range(1000):
        port = chooser.randrange(max(1024, low // 2), max(1025, low))
        if all(_bindable(family, address, port)
               for family, address in ((socket.AF_INET, "0.0.0.0"), (socket.AF_INET6, "::"))):
            return port
    raise RuntimeError("no free port below %d" % low)


def _bindable(family, address, port):
    try:
        with socket.socket(family) as probe:
            probe.bind((address, port))
        return True
    except OSError as error:
        # A machine without IPv6 cannot hold the port there either.
        return family == socket.AF_INET6 and error.errno == errno.EAFNOSUPPORT


def listening(port):
    """Some socket of this machine listens on port (Linux's tables; state 0A is LISTEN)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as rows:
                next(rows)
                for row in rows:
                    fields = row.split()
                    if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                        return True
        except FileNotFoundError:
            pass
    return False
