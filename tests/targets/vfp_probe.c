/* Compiled for VFP on purpose: the no-FPU check must reject this object. */
double peq_vfp_probe(double a, double b) {
    return a * b + 1.0;
}
