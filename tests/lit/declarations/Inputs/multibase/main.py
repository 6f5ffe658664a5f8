class A:
    pass

class B:
    pass

class C(A, B):
    pass

def main():
    pass
