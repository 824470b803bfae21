// The worksheet functions of the matrix pack. Each reads the checked
// arguments g_args, calls the numerics and leaves its outcome in g_result.
#pragma once

namespace vornp2 {

using Handler = void (*)();

void HandleQR();
void HandleSvds();
void HandleSvd();
void HandleEigenvals();
void HandleEigenvecs();
void HandleLsolve();
void HandleLU();
void HandleNormE();
void HandleNormI();
void HandleNorm1();
void HandleNorm2();
void HandleCondE();
void HandleCondI();
void HandleCond1();
void HandleCond2();
void HandleRank();
void HandleGeninv();
void HandleCholesky();
void HandleRref();
void HandleGenvals();
void HandleGenvecs();
void HandleDiag();
void HandleMatrix();

// Largest element count of a `matrix` or `diag` result.
constexpr double kMaxElements = 8000000.0;

}  // namespace vornp2
