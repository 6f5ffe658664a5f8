import asyncio
import tevko.asyncio


def main():
    pass
