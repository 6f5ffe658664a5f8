# with over a call holds the object in a hidden local for the statement;
# at top level, with over a module-level instance calls its methods.
log: uint32 = 0


class Ctx:
    def __init__(self, a: uint8):
        self.a = a

    def __enter__(self):
        global log
        log = log * 10 + self.a
        return self

    def __exit__(self, t, v, tb):
        global log
        log = log * 10 + 9


class Lock:
    def __init__(self):
        self.held = 0

    def __enter__(self):
        self.held = 1
        return self

    def __exit__(self, a, b, c):
        self.held = 0


def inside() -> uint8:
    with Ctx(3):
        pass
    with Lock() as k:
        h = k.held
    return h + k.held


def module_instance():
    with c:
        pass


c = Ctx(1)
with c:
    check(log)
with Ctx(2):
    check(log)
with Lock() as l:
    check(l.held)
check(l.held, log)
check(inside(), log)
module_instance()
check(log)
