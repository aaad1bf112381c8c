ROWS
 G r
RHS
 rhs r 1e308
RANGES
 R r 1e308
ROWS
 N r_
