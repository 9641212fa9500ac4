# 32-bit x86 with SSE2 arithmetic. The default x87 arithmetic keeps extended
# precision in registers and would round the filter designs differently.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

# -m32 needs the kernel's asm headers, which only gcc-multilib would link in
# (and gcc-multilib removes the ARM cross compilers); a private include
# directory in the build tree provides the link instead.
set(PEQ_M32_INCLUDE ${CMAKE_BINARY_DIR}/m32-include)
if(NOT EXISTS ${PEQ_M32_INCLUDE}/asm)
  file(MAKE_DIRECTORY ${PEQ_M32_INCLUDE})
  file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm ${PEQ_M32_INCLUDE}/asm SYMBOLIC)
endif()

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -isystem ${PEQ_M32_INCLUDE}")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -isystem ${PEQ_M32_INCLUDE}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
