def main():
    s = "abc"
    x = s[3]
