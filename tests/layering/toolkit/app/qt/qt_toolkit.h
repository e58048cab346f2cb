#pragma once
// A header of the Qt toolkit, which only the toolkit's folder includes.
