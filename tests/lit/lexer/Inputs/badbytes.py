def main():
    print("ok")
    msg = b"café"
