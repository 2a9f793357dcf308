// Imported first by the entry, so that it runs before the rest of the app is
// evaluated: the first page's own modules start loading meanwhile. Whether
// the user is signed in is not known yet; main.tsx asks again once it is,
// for the pages that draw a different frame then.
import { prefetchRoute } from './foundation/shell/firstRoute';

void prefetchRoute(window.location.pathname, false);
