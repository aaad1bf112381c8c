/*
 * Exposes custom penalty terms to Python. The shared constructor template reads the arguments and
 * passes them to PyCustomPenaltyTerm::from_expression, which makes the checks, so this code holds
 * only the documentation, the field list and the method table. The spec brings these together with
 * the shared text forms, and RecordClass turns it into the Python class.
 */
#include <string>
#include <utility>

#include "model/constraint/forms_py.hpp"
#include "model/expression/expression_py.hpp"
#include "model/forall/forall_py.hpp"
#include "model/problem/problem_py.hpp"

namespace quennic {

namespace {

// The text up to the "--" line is the signature that Python's introspection reads, so it has to
// begin with the class name and keep this layout. The lone star makes forall keyword-only, in line
// with the "$" in the constructor's format.
constexpr const char* kDoc =
    "CustomPenaltyTerm(name, expression, *, forall)\n--\n\n"
    "A class for creating a custom penalty term\n\n"
    "The CustomPenaltyTerm class is used to add a penalty expression of one's own to an\n"
    "optimization problem, beside its constraints, optionally quantified over elements.\n\n"
    "Attributes\n"
    "----------\n"
    "- `name` (`str`): The name of the custom penalty term.\n"
    "- `expression`: The penalty expression.\n"
    "- `forall`: The list of (element, condition) pairs that quantify the term.\n\n"
    "Args\n"
    "-----\n"
    "- `name` (`str`): The name of the custom penalty term.\n"
    "- `expression`: The penalty expression; it must contain a decision variable.\n"
    "- `forall` (`Element | (Element, condition) | list`, optional): The elements the\n"
    "  term is quantified over, each with an optional condition. Defaults to None.\n\n"
    "Raises\n"
    "------\n"
    "- `ModelingError`: if `expression` does not contain any decision variable.\n\n"
    "Examples\n"
    "--------\n"
    "A squared sum:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> x = qn.BinaryVar(\"x\", shape=(N,))\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, N))\n"
    ">>> qn.CustomPenaltyTerm(\"custom penalty term\", (qn.sum(i, x[i]) - 1) ** 2)\n"
    "CustomPenaltyTerm(name=\"custom penalty term\", expression=((sum(i in [0..N), x[i]) - 1) "
    "** 2))\n"
    "```\n\n"
    "The same for every value of an element `j`:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> x = qn.BinaryVar(\"x\", shape=(N, N))\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, N))\n"
    ">>> j = qn.Element(\"j\", belong_to=(0, N))\n"
    ">>> qn.CustomPenaltyTerm(\"custom penalty term\", (qn.sum(i, x[i, j]) - 1) ** 2, "
    "forall=j)\n"
    "CustomPenaltyTerm(name=\"custom penalty term\", expression=((sum(i in [0..N), x[i, j]) - 1) "
    "** 2), forall=[j])\n"
    "```\n\n"
    "A conditional forall:\n\n"
    "```python\n"
    ">>> import quennic as qn\n"
    ">>> N = qn.Placeholder(\"N\")\n"
    ">>> x = qn.BinaryVar(\"x\", shape=(N, N))\n"
    ">>> i = qn.Element(\"i\", belong_to=(0, N))\n"
    ">>> j = qn.Element(\"j\", belong_to=(0, N))\n"
    ">>> qn.CustomPenaltyTerm(\"custom penalty term\", x[i, j] * x[j, i], "
    "forall=[i, (j, j != i)])\n"
    "CustomPenaltyTerm(name=\"custom penalty term\", expression=x[i, j] * x[j, i], "
    "forall=[i, (j, j != i)])\n"
    "```\n";

using Forms = ModelPartForms<PyCustomPenaltyTerm>;

struct CustomPenaltyTermSpec : Forms {
  using Record = PyCustomPenaltyTerm;
  static constexpr const char* doc = kDoc;
  // Unlike a constraint, a term takes a bare expression, so the reader is expression_argument and
  // no comparison is taken apart.
  static constexpr newfunc construct = &new_model_part<PyCustomPenaltyTerm, &expression_argument,
                                                       &PyCustomPenaltyTerm::from_expression>;
  // All three fields are stored members, so each needs just a member pointer and a converter.
  static constexpr RecordField<PyCustomPenaltyTerm> fields[] = {
      field_of<&PyCustomPenaltyTerm::name, StrConv>("name"),
      field_of<&PyCustomPenaltyTerm::expression, ExpressionConv>("expression"),
      field_of<&PyCustomPenaltyTerm::forall, ForallListConv>("forall"),
  };
  // CPython keeps pointing into this table while the class exists, hence static storage, and it
  // expects mutable entries, hence no const. The shared LaTeX method is the only one, and the row
  // of nulls ends the list.
  static inline PyMethodDef methods[] = {
      Forms::repr_latex_def,
      {nullptr, nullptr, 0, nullptr},
  };
};

}  // namespace

// Has external linkage so that the module's setup can call it, while the spec stays private to
// this source.
void init_custom_penalty_term() {
  RecordClass<CustomPenaltyTermSpec>::init();
}

}  // namespace quennic
