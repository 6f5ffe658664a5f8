def main():
    pass
    with lock:
        pass
