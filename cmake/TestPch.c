/* The C side of the precompiled headers of the test programs. */
typedef int qel_test_pch_unit;
