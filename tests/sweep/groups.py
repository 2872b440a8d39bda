"""Prints the test groups of a sweep test file, for CTest: the classes that hold
tests, their own or inherited from a class of the same file, separated by ';'.
Reads the file without running it."""

import ast
import sys


def groups(source):
    classes = {node.name: node for node in ast.parse(source).body
               if isinstance(node, ast.ClassDef)}

    def has_tests(name, seen=()):
        node = classes.get(name)
        if node is None or name in seen:
            return False
        own = any(isinstance(item, ast.FunctionDef) and item.name.startswith("test")
                  for item in node.body)
        return own or any(has_tests(base.id, (*seen, name)) for base in node.bases
                          if isinstance(base, ast.Name))
    return [name for name in classes if has_tests(name)]


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as file:
        print(";".join(groups(file.read())), end="")
