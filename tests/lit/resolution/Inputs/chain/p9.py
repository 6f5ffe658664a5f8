def step():
    import p10
    pass
