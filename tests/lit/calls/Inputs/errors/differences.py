class Base(Exception):
    pass


class Derived(Base):
    pass


def f():
    try:
        raise Derived
    except Base:
        pass
