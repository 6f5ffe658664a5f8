def step():
    import p9
    pass
