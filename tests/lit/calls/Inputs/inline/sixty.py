@inline
def f0():
    f1()


@inline
def f1():
    f2()


@inline
def f2():
    f3()


@inline
def f3():
    f4()


@inline
def f4():
    f5()


@inline
def f5():
    f6()


@inline
def f6():
    f7()


@inline
def f7():
    f8()


@inline
def f8():
    f9()


@inline
def f9():
    f10()


@inline
def f10():
    f11()


@inline
def f11():
    f12()


@inline
def f12():
    f13()


@inline
def f13():
    f14()


@inline
def f14():
    f15()


@inline
def f15():
    f16()


@inline
def f16():
    f17()


@inline
def f17():
    f18()


@inline
def f18():
    f19()


@inline
def f19():
    f20()


@inline
def f20():
    f21()


@inline
def f21():
    f22()


@inline
def f22():
    f23()


@inline
def f23():
    f24()


@inline
def f24():
    f25()


@inline
def f25():
    f26()


@inline
def f26():
    f27()


@inline
def f27():
    f28()


@inline
def f28():
    f29()


@inline
def f29():
    f30()


@inline
def f30():
    f31()


@inline
def f31():
    f32()


@inline
def f32():
    f33()


@inline
def f33():
    f34()


@inline
def f34():
    f35()


@inline
def f35():
    f36()


@inline
def f36():
    f37()


@inline
def f37():
    f38()


@inline
def f38():
    f39()


@inline
def f39():
    f40()


@inline
def f40():
    f41()


@inline
def f41():
    f42()


@inline
def f42():
    f43()


@inline
def f43():
    f44()


@inline
def f44():
    f45()


@inline
def f45():
    f46()


@inline
def f46():
    f47()


@inline
def f47():
    f48()


@inline
def f48():
    f49()


@inline
def f49():
    f50()


@inline
def f50():
    f51()


@inline
def f51():
    f52()


@inline
def f52():
    f53()


@inline
def f53():
    f54()


@inline
def f54():
    f55()


@inline
def f55():
    f56()


@inline
def f56():
    f57()


@inline
def f57():
    f58()


@inline
def f58():
    f59()


@inline
def f59():
    pass


def main():
    f0()
