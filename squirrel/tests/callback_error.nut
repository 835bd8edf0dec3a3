// An error inside a callback run by a native (here the sort comparator) is reported with the callback's frame.
function byKey(a, b) { return a.key <=> b.key; }
function sortAll(list) { list.sort(byKey); }
sortAll([{ key = 1 }, { nokey = 2 }]);
