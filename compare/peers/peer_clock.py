"""The clock every peer is timed by: this process's CPU time, user + system, as edge_swaps reads its own."""
import resource


def cpu_us():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return round((u.ru_utime + u.ru_stime) * 1e6)
