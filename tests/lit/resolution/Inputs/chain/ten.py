# Ten modules, each only reachable through a function-body import.
def start():
    import p1
    pass
