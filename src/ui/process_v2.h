// Boost.Process v2 as this layer includes it. In Boost 1.81 its config
// names boost::optional without including it, and process.hpp names
// `is_convertible` unqualified (both fixed in later releases); including the
// one and bringing std's other into its namespace first lets them compile.
// Its launcher takes arguments as cstring_ref: other string types reach a
// branch that does not compile in this release.
#pragma once

#include <boost/io/quoted.hpp>
#include <boost/optional.hpp>
#include <boost/process/v2/detail/config.hpp>
#include <type_traits>

namespace boost::process::v2 {
using std::is_convertible;
}

#include <boost/process/v2/process.hpp>
#include <boost/process/v2/stdio.hpp>
