# Nine modules, each only reachable through a function-body import.
def start():
    import p2
    pass
