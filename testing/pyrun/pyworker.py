"""Runs the Python scripts of one test program (pyworker.h starts it).

    pyworker.py FD

Starting Debian's Python and importing NumPy, GDAL, OpenCV and SciPy takes
about a second of CPU (OpenCV alone more); a test program that runs dozens
of scripts paid that each time. Here every script runs in a fork of this
process, as it would run in a fresh interpreter (its own module namespace,
argv, working folder and environment; standard output and error to one
file; the exit status of `python3 script`), and the heavy modules it
imported are then imported here too, so that the next fork has them ready.
Nothing a script does stays behind: its changes die with its fork.

A request on the socket FD is a count line, then that many fields, each a
length line and its bytes: the output file, the working folder, the number
of arguments, the arguments (the script first), then the environment
(NAME=value). The answer is the exit status and a line end. End of input
ends the worker.
"""
import atexit
import builtins
import gc
import importlib
import os
import socket
import sys
import traceback

# Packages that are slow to import and keep no state a script could change
# before the fork: imported here once a script has used them.
HEAVY = ("numpy", "scipy", "cv2", "osgeo")


def read_request(f):
    line = f.readline()
    if not line:
        return None
    fields = []
    for _ in range(int(line)):
        n = int(f.readline())
        fields.append(f.read(n).decode("utf-8", "surrogateescape"))
    return fields


def run_script(argv):
    """Runs argv[0] with sys.argv = argv; returns the exit status."""
    sys.argv = list(argv)
    sys.path[0] = os.path.dirname(os.path.abspath(argv[0]))
    g = {"__name__": "__main__", "__file__": argv[0], "__builtins__": builtins, "__doc__": None,
         "__package__": None, "__spec__": None, "__loader__": None, "__cached__": None}
    status = 0
    try:
        with open(argv[0], "rb") as f:
            source = f.read()
        exec(compile(source, argv[0], "exec"), g)
    except SystemExit as e:
        if e.code is None:
            status = 0
        elif isinstance(e.code, int):
            status = e.code
        else:
            print(e.code, file=sys.stderr)
            status = 1
    except BaseException as e:
        # As the interpreter prints it: from the script's frame on.
        traceback.print_exception(type(e), e, e.__traceback__.tb_next)
        status = 1
    finally:
        # What the script left open (GDAL datasets not set to None, files)
        # is closed as the interpreter's exit would close it.
        g.clear()
        gc.collect()
        atexit._run_exitfuncs()
    return status


def child(fields, report):
    out, cwd, argc = fields[0], fields[1], int(fields[2])
    argv, env = fields[3:3 + argc], fields[3 + argc:]
    status = 1
    try:
        fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.close(fd)
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.close(null)
        os.chdir(cwd)
        os.environ.clear()
        os.environ.update(dict(e.split("=", 1) for e in env if "=" in e))
        before = set(sys.modules)
        status = run_script(argv)
        used = [m for m in sys.modules if m not in before and m.split(".")[0] in HEAVY]
        os.write(report, "\n".join(used).encode())
    except BaseException:
        traceback.print_exc()
    finally:
        try:
            sys.stdout.flush()
            sys.stderr.flush()
        finally:
            os._exit(status & 0xFF)


def main():
    sock = socket.socket(fileno=int(sys.argv[1]))
    sock.set_inheritable(False)
    f = sock.makefile("rwb")
    while True:
        fields = read_request(f)
        if fields is None:
            return
        r, w = os.pipe()
        # What is here now stays as it is in the fork: its collector (run
        # when the script ends) skips it instead of copying every page.
        gc.freeze()
        pid = os.fork()
        if pid == 0:
            sock.close()
            os.close(r)
            child(fields, w)
        os.close(w)
        used = b""
        while True:
            chunk = os.read(r, 65536)
            if not chunk:
                break
            used += chunk
        os.close(r)
        _, wait_status = os.waitpid(pid, 0)
        status = os.waitstatus_to_exitcode(wait_status)
        f.write(b"%d\n" % status)
        f.flush()
        for name in used.decode().split():
            try:
                importlib.import_module(name)
            except Exception:
                pass


if __name__ == "__main__":
    main()
