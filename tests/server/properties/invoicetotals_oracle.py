#!/usr/bin/python3
"""Expected invoice totals for tst_invoicetotals, computed apart from the server.

Reads one document from stdin: {"discount": number, text or null, "lines": [{"rate", "quantity",
"taxes": [{"name", "percent"}]}] in the stored order, "decimalPoint": text}. Writes the figures
twice: as Python floats (IEEE doubles, no fused operations) in the server's order of operations,
and exactly with decimal from the decimal texts of the input.
"""
import json
import math
import sys
from decimal import Decimal, getcontext

getcontext().prec = 60


def number(value, exact):
    """A money input as the server reads it: numbers and numeric texts; anything else 0."""
    if isinstance(value, bool) or value is None:
        return Decimal(0) if exact else 0.0
    if isinstance(value, str):
        try:
            value = Decimal(value.strip()) if exact else float(value)
        except (ValueError, ArithmeticError):
            return Decimal(0) if exact else 0.0
    if exact:
        value = Decimal(value)
        return value if value.is_finite() else Decimal(0)
    value = float(value)
    return value if math.isfinite(value) else 0.0


def figures(document, exact):
    hundred = Decimal(100) if exact else 100.0
    zero = Decimal(0) if exact else 0.0
    d = number(document.get("discount"), exact) / hundred
    excl = zero
    incl = zero
    groups = {}
    for line in document["lines"]:
        rate = number(line.get("rate"), exact)
        quantity = number(line.get("quantity"), exact)
        rq = rate * quantity
        excl = excl + rq
        net = rq - d * rq
        tax_sum = zero
        for tax in line.get("taxes") or []:
            percent = number(tax.get("percent"), exact)
            amount = (percent / hundred) * net
            tax_sum = tax_sum + amount
            # The group key is taken from the double percent on both paths.
            float_percent = number(tax.get("percent"), False)
            key = "%.2f%s" % (float_percent, tax.get("name", ""))
            if key not in groups:
                shown = ("%.6g" % float_percent).replace(".", document["decimalPoint"])
                groups[key] = ["%s (%s %%)" % (tax.get("name", ""), shown), zero]
            groups[key][1] = groups[key][1] + amount
        incl = incl + (net + tax_sum)
    # The server orders the keys by UTF-16 code units.
    ordered = sorted(groups, key=lambda k: k.encode("utf-16-be"))
    return excl, incl, [groups[k] for k in ordered]


def main():
    text = sys.stdin.read()
    floats = json.loads(text)
    exact = json.loads(text, parse_float=Decimal, parse_int=Decimal)
    excl, incl, summary = figures(floats, False)
    exact_excl, exact_incl, exact_summary = figures(exact, True)
    json.dump({
        "excl": excl,
        "incl": incl,
        "summary": [{"name": name, "value": value} for name, value in summary],
        "exactExcl": str(exact_excl),
        "exactIncl": str(exact_incl),
        "exactSummary": [str(value) for _, value in exact_summary],
    }, sys.stdout)


if __name__ == "__main__":
    main()
