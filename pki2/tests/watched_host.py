"""What the python3 hosts of the PKI library's tests share: a private
environment, the freed-memory watch preloaded into them (started on the
byte strings given, as the watch's C functions take them) and JSON requests
whose answers are kept by name."""
import ctypes
import json
import os


def start_watch(forms):
    """Starts the preloaded watch on `forms` (a list of bytes); the watch."""
    watch = ctypes.CDLL(None)
    watch.qel_freed_watch_start.argtypes = [ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                                            ctypes.c_size_t]
    pointers = (ctypes.c_char_p * len(forms))(*forms)
    lengths = (ctypes.c_size_t * len(forms))(*[len(form) for form in forms])
    watch.qel_freed_watch_start(pointers, lengths, len(forms))
    return watch


def stop_watch(watch):
    """The blocks given back that held a form; the watch is stopped."""
    left = watch.qel_freed_watch_left()
    watch.qel_freed_watch_stop()
    return left


def recorder(lib, answers):
    """A call(name, method, arguments) that keeps each answer in `answers`."""
    def call(name, method, arguments=None):
        request = {'Method': method}
        if arguments is not None:
            request['IN'] = arguments
        result, reply = lib.process(json.dumps(request))
        answers[name] = {'result': result, 'reply': json.loads(reply) if reply else None, 'error': lib.error()}
        return answers[name]
    return call


def private_environment(root):
    """The environment of a host whose home, data and settings are all in
    `root`, without the watch (it is preloaded into the host alone)."""
    env = dict(os.environ)
    env.pop('LD_PRELOAD', None)
    env.update(QEL_PROGRAMDATA=os.path.join(root, 'programdata'), HOME=root,
               XDG_CONFIG_HOME=os.path.join(root, 'config'), XDG_DATA_HOME=os.path.join(root, 'data'), TMPDIR=root)
    os.makedirs(env['QEL_PROGRAMDATA'])
    return env
