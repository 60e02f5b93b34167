#pragma once
// What the demo's portable terminal holds, and what the i686 smoke collects:
// a stock count, one line per article.

inline constexpr char kStockCount[] =
    "4006381333931;2;PEN BLUE\n"
    "5449000000996;12;COLA 0.33L\n"
    "3017620422003;1;HAZELNUT SPREAD 400G\n"
    "8710398500267;4;NOTEBOOK A5\n"
    "7622210449283;6;BISCUITS\n";
