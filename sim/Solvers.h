// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Polynomial root solvers for the arena contact times.

// Real cube root keeping the sign; 0 for 0.
double cubeRoot(double v);

// Real roots of c0 + c1 t + c2 t^2 + c3 t^3 (c3 != 0), ascending when there
// are three, each polished by one Newton step. Returns how many (1 or 3).
int solveCubic(double c0, double c1, double c2, double c3, double roots[3]);

// Roots of c0 + c1 t + ... + c4 t^4 by Ferrari's method: real roots come first
// in re (with im 0), complex pairs after. Returns the number of real roots;
// 0 and nothing written when c4 is 0.
int solveQuartic(double c0, double c1, double c2, double c3, double c4, double re[4], double im[4]);
