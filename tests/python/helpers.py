"""What several test files share: running the examples of a docstring, and
CPython's own wording of an argument refusal on the running interpreter."""

import datetime
import doctest


def run_docstring_examples(obj, optionflags=0):
    """Runs the `>>>` examples of `obj`'s docstring; fails when one does not
    give its output, or when there is none. Markdown code fences read as blank
    lines: they are not part of the output."""
    lines = obj.__doc__.splitlines()
    text = "\n".join("" if line.lstrip().startswith("```") else line for line in lines)
    name = getattr(obj, "__qualname__", None) or obj.__name__
    test = doctest.DocTestParser().get_doctest(text, {}, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=optionflags)
    report = []
    runner.run(test, out=report.append)
    assert runner.tries > 0, f"{name}: no examples"
    assert runner.failures == 0, "".join(report)


def unknown_keyword_message(function, keyword):
    """The TypeError text of CPython's argument parser for the unknown keyword
    argument `keyword` of `function()`, as the running interpreter words it
    (3.13 words it otherwise than 3.11 and 3.12): taken from
    `datetime.timedelta`, whose constructor reads its arguments with the same
    parser, `PyArg_ParseTupleAndKeywords`."""
    try:
        datetime.timedelta(unknown_keyword=1)
    except TypeError as e:
        text = str(e)
    assert "__new__" in text and "unknown_keyword" in text, text
    return text.replace("__new__", function).replace("unknown_keyword", keyword)
