class A { #p = 1; static { } }
return a?.b ?? `x${1}`;
}
function g() {