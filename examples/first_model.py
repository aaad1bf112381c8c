"""Builds a few expressions and prints them as text and LaTeX."""

import quennic as qn

print("quennic", qn.__version__)
two = qn.NumberLit(2)
print(two + 3, two ** 3, -two)
print(repr(two * 1.5))
