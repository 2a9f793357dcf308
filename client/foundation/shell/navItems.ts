import {
  Bell,
  Bot,
  Compass,
  FileText,
  HardDrive,
  Heart,
  MessageCircle,
  Scale,
  ShieldCheck,
  ShoppingBag,
  Star,
  Store,
  User,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import type { NavSectionId } from './navStorage';
import type { NavCounters, SeenSection } from './navCounters';

export interface NavItem {
  to: string;
  labelKey: string;
  defaultLabel: string;
  icon: LucideIcon;
  /** A numeric counter shown as a badge. */
  counter?: 'unreadChats' | 'unreadNotifications' | 'unreadOrders';
  /** A flag shown as a dot. */
  flag?: keyof Pick<NavCounters, 'hasUnseenWallet'>;
  /** Opening the item clears this unseen mark. */
  seen?: SeenSection;
}

export const PRIMARY_ITEMS: readonly NavItem[] = [
  { to: '/chats', labelKey: 'nav.chats', defaultLabel: 'Chats', icon: MessageCircle, counter: 'unreadChats' },
  {
    to: '/wallet',
    labelKey: 'nav.wallet',
    defaultLabel: 'Wallet',
    icon: Wallet,
    flag: 'hasUnseenWallet',
    seen: 'wallet',
  },
  { to: '/storage', labelKey: 'nav.storage', defaultLabel: 'Internal Storage', icon: HardDrive },
];

export interface NavSection {
  id: Exclude<NavSectionId, 'main'>;
  titleKey: string;
  defaultTitle: string;
  items: readonly NavItem[];
}

export const NAV_SECTIONS: readonly NavSection[] = [
  {
    id: 'commerce',
    titleKey: 'nav.sections.commerce',
    defaultTitle: 'Commerce',
    items: [
      {
        to: '/orders',
        labelKey: 'nav.orders',
        defaultLabel: 'Orders',
        icon: ShoppingBag,
        counter: 'unreadOrders',
        seen: 'orders',
      },
      { to: '/seller-dashboard', labelKey: 'nav.sellerDashboard', defaultLabel: 'Seller Dashboard', icon: Store },
      { to: '/disputes', labelKey: 'nav.disputes', defaultLabel: 'Disputes', icon: Scale },
    ],
  },
  {
    id: 'reputation',
    titleKey: 'nav.sections.reputation',
    defaultTitle: 'Reputation',
    items: [
      { to: '/reviews', labelKey: 'nav.reviews', defaultLabel: 'Reviews', icon: Star },
      { to: '/trust-rating', labelKey: 'nav.trustRating', defaultLabel: 'Trust Rating', icon: ShieldCheck },
    ],
  },
  {
    id: 'community',
    titleKey: 'nav.sections.community',
    defaultTitle: 'Community',
    items: [
      {
        to: '/notifications',
        labelKey: 'nav.notifications',
        defaultLabel: 'Notifications',
        icon: Bell,
        counter: 'unreadNotifications',
        seen: 'notifications',
      },
      { to: '/discovery', labelKey: 'nav.discovery', defaultLabel: 'Discovery', icon: Compass },
    ],
  },
  {
    id: 'me',
    titleKey: 'nav.sections.me',
    defaultTitle: 'Me',
    items: [
      { to: '/profile', labelKey: 'nav.profile', defaultLabel: 'Profile', icon: User },
      { to: '/storage', labelKey: 'nav.storage', defaultLabel: 'Internal Storage', icon: HardDrive },
      { to: '/favorites', labelKey: 'nav.favorites', defaultLabel: 'Favorites', icon: Heart },
      { to: '/posts', labelKey: 'nav.posts', defaultLabel: 'Posts', icon: FileText },
      { to: '/app/bots', labelKey: 'nav.bots', defaultLabel: 'Bots', icon: Bot },
    ],
  },
];
